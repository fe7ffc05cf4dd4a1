#include "common/runner.hpp"
#include "rootmod/rootmod.hpp"

int main() { return run_program(rootmod::run); }
