// The exercises of a mulwalk sheet: products a*b reduced modulo m with
// arithmetic up to 2d digits, both paths on every sheet of two or more that
// asks for both, each checked by running the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/exercises/exercise.hpp"

namespace mulwalk {

// The kinds of exercise, as --kinds names them, from easiest to hardest.
inline constexpr std::array<ExerciseKind, 2> exercise_kinds = {{
    {"direct", "m below 10^d: the product formed and reduced at once"},
    {"loop", "m from 10^d on: the loop that splits a = a'*g + r"},
}};

// The d of a sheet, and the default.
inline constexpr int min_digits = 1, max_digits = 9, default_digits = 2;

// The passes the loop makes for a*b modulo m with d (m >= 10^d): a is
// reduced modulo m, then divided by g = [10^(2d)/m] with the quotient
// rounded to nearest, ties to even, until it is 0, as the program does.
// Exact integer arithmetic: the program's quotients of whole numbers below
// 2^60 round as exact ones do (the quotient's 64-bit significand leaves it
// further from a tie than its rounding error). Cost: one division a pass,
// at most 38. Checked against the program's runs (tests/exercises_test.cpp).
int loop_passes(int d, std::int64_t a, std::int64_t m);

// What the answer key says of the run on `answers` that ended with
// `outcome`: the residue, a*b ≡ s (mod m), as prose with formulas between
// $ signs.
std::string key_item(const std::vector<std::string>& answers, const Outcome& outcome);

// The exercises `request` asks for, from `draws`, each run through the
// program (`run`) to take the path it was chosen for.
std::vector<Exercise> choose_exercises(Draws& draws, const Request& request, const RunAnswers& run);

}  // namespace mulwalk
