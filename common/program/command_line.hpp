// The command line of both programs: --help, --version, the dialogue with no
// arguments, and print mode, where the arguments are the answers.
#pragma once

#include <string_view>

struct SheetMaker;

struct ProgramInfo {
    std::string_view name;   // "rootmod"
    std::string_view usage;  // the synopsis after the name: "A P"
    int answers;             // how many arguments print mode takes
    // The --help text, as the manual page has it, is these three with the
    // shared sections below: about, help_numbers, the KEYS section (the line
    // editor's keys with own_keys among them), help_terminal, exit_status,
    // help_error_report.
    std::string_view about;        // name, usage, description, print mode
    std::string_view own_keys;     // the program's own sentence for KEYS, or ""
    std::string_view exit_status;  // the EXIT STATUS section
    void (*body)();
};

// The sections of --help that both programs share.
extern const std::string_view help_numbers;
extern const std::string_view help_terminal;
extern const std::string_view help_error_report;  // ends the EXIT STATUS section

// main for a program: gives the exit status. With `sheet`, the program also
// makes exercise sheets (common/program/sheet.hpp).
int program_main(const ProgramInfo& program, int argc, char** argv, const SheetMaker* sheet = nullptr);
