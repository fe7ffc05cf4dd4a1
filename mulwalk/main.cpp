#include "common/program.hpp"
#include "mulwalk/walkthrough.hpp"

int main() { return run_program(mulwalk::run); }
