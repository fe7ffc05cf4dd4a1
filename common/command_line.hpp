// The command line of both programs: --help, --version, the dialogue with no
// arguments, and print mode, where the arguments are the answers.
#pragma once

#include <string_view>

struct ProgramInfo {
    std::string_view name;   // "rootmod"
    std::string_view usage;  // the synopsis after the name: "A P"
    int answers;             // how many arguments print mode takes
    std::string_view help;   // the --help text, as the manual page has it
    void (*body)();
};

// main for a program: gives the exit status.
int program_main(const ProgramInfo& program, int argc, char** argv);
