// mulwalk on the page: no command line there, the dialogue alone.
#include "mulwalk/walkthrough.hpp"
#include "web/session.hpp"

int main() { return run_in_browser("mulwalk", mulwalk::run); }
