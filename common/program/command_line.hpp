// The command line of both programs: --help, --version, the dialogue with no
// arguments, and print mode, where the arguments are the answers.
#pragma once

#include <string_view>

#include "common/program/program_info.hpp"

struct SheetMaker;

// The sections of --help that both programs share.
extern const std::string_view help_numbers;
extern const std::string_view help_terminal;
extern const std::string_view help_error_report;  // ends the EXIT STATUS section

// main for a program: gives the exit status. With `sheet`, the program also
// makes exercise sheets (common/program/sheet.hpp).
int program_main(const ProgramInfo& program, int argc, char** argv, const SheetMaker* sheet = nullptr);
