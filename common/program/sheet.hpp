// Exercise sheets from the command line: `--sheet=N [--digits=D|A-B]
// [--kinds=LIST] [--order=graded|shuffled] [--seed=S] [--format=F]` writes N
// exercises, each its problem in words, its command line and its page link,
// then their worked solutions in the same order, each the program's own
// worked example (print mode's text) for those answers. Which problems is
// each program's choice (rootmod/exercises.*, mulwalk/exercises.*); the
// frame, the options and the writing are here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/exercises/exercise.hpp"

struct ProgramInfo;

struct SheetMaker {
    std::string_view title;         // the sheet's heading: "Square roots modulo p"
    std::string_view instructions;  // what to do, lines of at most 78 characters
    std::string_view digits;        // what --digits sets, for its bounds: "the digits of p"
    // The sheet's sizes in words: "p of 1 digit", "p of 5 to 8 digits".
    std::string (*sizes)(int low, int high);
    int min_digits, max_digits, default_digits;
    std::span<const ExerciseKind> kinds;  // what --kinds names, in their order
    std::vector<Exercise> (*choose)(Draws& draws, const Request& request, const RunAnswers& run);
};

// The bounds of --sheet.
inline constexpr int min_sheet = 1, max_sheet = 100;

// Whether the command line asks for a sheet: one of the sheet's own options
// (all of them but --format) among its arguments.
bool asks_for_sheet(int argc, char** argv);

// The usage lines of the sheet, for the program's usage.
std::string sheet_usage(const ProgramInfo& program);

struct SheetResult {
    int status;       // 0, or 2 for a usage error
    std::string out;  // the sheet, for standard output
    std::string err;  // the usage error, for standard error
};

// The sheet the command line asks for; `drawn_seed` is used when it names
// none. The text is UTF-8 (the caller writes it as the locale allows).
SheetResult make_sheet(const ProgramInfo& program, const SheetMaker& maker, int argc, char** argv,
                       std::uint64_t drawn_seed);
