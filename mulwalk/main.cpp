#include "program.hpp"
#include "walkthrough.hpp"

int main() { return run_program(mulwalk::run); }
