// rootmod on the page: no command line there, the dialogue alone.
#include "rootmod/rootmod.hpp"
#include "web/session.hpp"

int main() { return run_in_browser("rootmod", rootmod::run); }
