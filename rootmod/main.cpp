#include "program.hpp"
#include "rootmod.hpp"

int main() { return run_program(rootmod::run); }
