// Exercise sheets from the command line: `--sheet=N [--digits=D|A-B]
// [--kinds=LIST] [--order=graded|shuffled] [--part=PART] [--title=TEXT]
// [--page-url=URL] [--seed=S] [--format=F]` writes a sheet of N exercises
// in its parts: the problems (in words, with lines for the student's name
// and the date), the answer key (an item an exercise, from the way its run
// ended) and the worked solutions (each the program's own worked example
// for its answers), the key and the solutions naming each exercise's
// command line and page link. The sheet is a document
// (common/document/sheet.hpp), which every format renders. Which problems
// is each program's choice (rootmod/exercises.*, mulwalk/exercises.*); the
// frame, the options and the sheet's tree are here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ends/outcome.hpp"
#include "common/exercises/exercise.hpp"

struct ProgramInfo;

struct SheetMaker {
    std::string_view title;  // the sheet's heading: "Square roots modulo p"
    // What to do, prose with formulas between $ signs (one paragraph).
    std::string_view instructions;
    std::string_view digits;  // what --digits sets, for its bounds: "the digits of p"
    // The sheet's sizes in words: "p of 1 digit", "p of 5 to 8 digits".
    std::string (*sizes)(int low, int high);
    int min_digits, max_digits, default_digits;
    std::span<const ExerciseKind> kinds;  // what --kinds names, in their order
    std::vector<Exercise> (*choose)(Draws& draws, const Request& request, const RunAnswers& run);
    // What the answer key says of an exercise whose run ended with
    // `outcome`: prose with formulas between $ signs.
    std::string (*key)(const std::vector<std::string>& answers, const Outcome& outcome);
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
    // A line for standard error beside a sheet made: the seed drawn for
    // problems alone, which nothing on them may give away.
    std::string note;
    bool text = false;  // the text format's, to go out in the locale's glyphs
};

// The sheet the command line asks for; `drawn_seed` is used when it names
// none. The text is UTF-8 (the caller writes a text sheet as the locale
// allows).
SheetResult make_sheet(const ProgramInfo& program, const SheetMaker& maker, int argc, char** argv,
                       std::uint64_t drawn_seed);
