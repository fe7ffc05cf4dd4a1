// What the programs' exercise sheets share below the program plumbing: an
// exercise's answers, the run of the program that checks it and how it
// ended, what a sheet asks its chooser for, what a key says of an end, and
// the order exercises go on a sheet.
// Which problems is each program's choice (rootmod/exercises.*,
// mulwalk/exercises.*); the sheet's frame is common/program/sheet.*.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/ends/outcome.hpp"
#include "common/exercises/draws.hpp"

// One run of the program in print mode on an exercise's answers: how it
// ended, which the chooser checks against the path it chose the exercise
// for, and which run it was, so that the sheet takes that run's worked
// example (its document and its screens) for the exercise it keeps: each is
// run once.
struct Run {
    Outcome outcome;
    std::size_t id = 0;
};

using RunAnswers = std::function<Run(const std::vector<std::string>&)>;

// One exercise: the answers that make the program work it (its command line
// and its page link name them), what the key says of its path besides the
// answer (prose with formulas between $ signs; empty when there is nothing
// to add), the run that checked it, and its place from easiest to hardest
// (compared in turn). The problem in words and the answer come from the run.
struct Exercise {
    std::vector<std::string> answers;
    std::string note;
    Run run;
    std::array<int, 3> rank{};
};

// A kind of exercise a program's sheets choose among, as --kinds names it.
struct ExerciseKind {
    std::string_view name;  // "no-root"
    std::string_view what;  // "an a without a square root modulo p"
};

// What a sheet asks its chooser for: `count` exercises with sizes spread
// over [low_digits, high_digits], of the kinds whose bits are set in `kinds`
// (bit i for kind i of the program's table).
struct Request {
    int count = 1;
    int low_digits = 1, high_digits = 1;
    std::uint32_t kinds = ~std::uint32_t{0};
    bool wants(int kind) const { return (kinds >> kind & 1u) != 0; }
};

// The sizes of the request's exercises, spread evenly over its range from the
// smallest to the largest: a sheet of 10 over 5-8 digits gives
// 5 5 6 6 6 7 7 7 8 8.
std::vector<int> spread_sizes(const Request& request);

// The pieces one after the other: the key's texts are made of them (one
// call, not a chain of temporaries, keeps the page's programs small).
std::string joined_text(std::initializer_list<std::string_view> pieces);

// How a run ended, in words with formulas between $ signs, as an answer key
// says it of an end the program's own key has no words of its own for.
std::string outcome_text(const Outcome& outcome);

// Puts `exercises` in the sheet's order: from easiest to hardest by their
// rank, those of equal rank as they were chosen; or, `shuffled`, in an order
// drawn from `draws`.
void put_in_order(std::vector<Exercise>& exercises, bool shuffled, Draws& draws);
