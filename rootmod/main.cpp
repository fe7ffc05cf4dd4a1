#include <string>

#include "common/program/command_line.hpp"
#include "common/program/sheet.hpp"
#include "rootmod/exercises.hpp"
#include "rootmod/rootmod.hpp"

// The --help text, made from man/rootmod.txt with the manual page (cmake/texts.cmake).
extern const std::string_view rootmod_help;

namespace {

// "p of 1 digit", "p of 6 digits", "p of 5 to 8 digits".
std::string sizes(int low, int high) {
    if (low == high) return "p of " + std::to_string(low) + (low == 1 ? " digit" : " digits");
    return "p of " + std::to_string(low) + " to " + std::to_string(high) + " digits";
}

constexpr SheetMaker sheet = {
    "Square roots modulo p",
    "For each exercise find $x$ with $x² ≡ a (mod p)$, working as rootmod does "
    "(Tonelli-Shanks). Each $p$ is meant to be an odd prime: where $a$ has no square root modulo $p$, "
    "or $p$ turns out not to be prime, say so and why.",
    "the digits of p",
    sizes,
    rootmod::min_digits,
    rootmod::max_digits,
    rootmod::default_digits,
    rootmod::exercise_kinds,
    rootmod::choose_exercises,
    rootmod::key_item,
};

}  // namespace

// The command line. The page's build runs it too, under a main of its own
// (web/rootmod_main.cpp), for print mode and the sheets.
int rootmod_command_line(int argc, char** argv) {
    return program_main({"rootmod", "A P", 2, rootmod_help, rootmod::run}, argc, argv, &sheet);
}

#ifndef PAGE_MAIN
int main(int argc, char** argv) { return rootmod_command_line(argc, argv); }
#endif
