// The command line of both programs: --help, --version, the dialogue with no
// arguments, and print mode, where the arguments are the answers.
#pragma once

#include <string_view>

#include "common/program/program_info.hpp"

struct SheetMaker;

// main for a program: gives the exit status. With `sheet`, the program also
// makes exercise sheets (common/program/sheet.hpp).
int program_main(const ProgramInfo& program, int argc, char** argv, const SheetMaker* sheet = nullptr);
