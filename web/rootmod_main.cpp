// rootmod on the page: the dialogue on the page's terminal without arguments;
// with them, the native program's command line (print mode, the sheets),
// whose standard output the page takes as it is.
#include "rootmod/rootmod.hpp"
#include "web/session.hpp"

// rootmod/main.cpp, built without its own main.
int rootmod_command_line(int argc, char** argv);

int main(int argc, char** argv) {
    return argc > 1 ? rootmod_command_line(argc, argv) : run_in_browser("rootmod", rootmod::run);
}
