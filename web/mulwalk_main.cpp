// mulwalk on the page: the dialogue on the page's terminal without arguments;
// with them, the native program's command line (print mode, the sheets),
// whose standard output the page takes as it is.
#include "mulwalk/walkthrough.hpp"
#include "web/session.hpp"

// mulwalk/main.cpp, built without its own main.
int mulwalk_command_line(int argc, char** argv);

int main(int argc, char** argv) {
    return argc > 1 ? mulwalk_command_line(argc, argv) : run_in_browser("mulwalk", mulwalk::run);
}
