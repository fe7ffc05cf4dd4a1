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
    // The --help text: made at configure time from man/NAME.txt, with the
    // manual page and the shell completions (cmake/texts.cmake).
    std::string_view help;
    void (*body)();
};
