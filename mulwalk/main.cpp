#include "common/runner.hpp"
#include "mulwalk/walkthrough.hpp"

int main() { return run_program(mulwalk::run); }
