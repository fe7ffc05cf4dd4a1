#include <string>

#include "common/program/command_line.hpp"
#include "common/program/sheet.hpp"
#include "mulwalk/exercises.hpp"
#include "mulwalk/walkthrough.hpp"

// The --help text, made from man/mulwalk.txt with the manual page (cmake/texts.cmake).
extern const std::string_view mulwalk_help;

namespace {

// "d = 2", "d = 2 to 4".
std::string sizes(int low, int high) {
    return "d = " + std::to_string(low) + (low == high ? "" : " to " + std::to_string(high));
}

constexpr SheetMaker sheet = {
    "Products modulo m",
    "Reduce each product $a*b$ modulo $m$ as mulwalk does, with arithmetic that reaches only numbers "
    "of $2d$ digits: $a$ and $b$ first, then their product directly when $m² < 10^(2d)$, else by "
    "splitting $a = a'*g + r$ with $g = 10^(2d)/m$ rounded down.",
    "d",
    sizes,
    mulwalk::min_digits,
    mulwalk::max_digits,
    mulwalk::default_digits,
    mulwalk::exercise_kinds,
    mulwalk::choose_exercises,
    mulwalk::key_item,
};

}  // namespace

// The command line. The page's build runs it too, under a main of its own
// (web/mulwalk_main.cpp), for print mode and the sheets.
int mulwalk_command_line(int argc, char** argv) {
    return program_main({"mulwalk", "D A B M", 4, mulwalk_help, mulwalk::run}, argc, argv, &sheet);
}

#ifndef PAGE_MAIN
int main(int argc, char** argv) { return mulwalk_command_line(argc, argv); }
#endif
