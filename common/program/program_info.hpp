// What the program plumbing needs to know of a program: its name, its
// synopsis, how many answers print mode takes, its --help text and its body.
// Apart from the command line, so that what runs a program (print mode, the
// sheets, the page's session) need not see how the command line is read.
#pragma once

#include <string_view>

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
