// The exercises of a rootmod sheet: square roots modulo p of the sizes asked
// for, chosen so that a sheet shows the method's varied paths and its stops,
// each checked by running the program. The number theory behind the choice
// is rootmod/exercise_numbers.*.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/exercises/exercise.hpp"
#include "rootmod/exercise_numbers.hpp"

namespace rootmod {

// Whether a run that ended with `outcome` took `path`'s end (both ways to
// a root end with one). Its root is checked too: it squares to a modulo p.
bool ends_as(Path path, const Outcome& outcome, u64 a);

// What the answer key says of the run on `answers` (a and p) that ended
// with `outcome`, as prose with formulas between $ signs: x ≡ ±r (mod p);
// no root, and why; p composite, its factors, the criterion that showed it
// and, where x² ≡ a (mod p) has a solution all the same, that it has.
std::string key_item(const std::vector<std::string>& answers, const Outcome& outcome);

// The kinds of exercise, as --kinds names them, from easiest to hardest.
inline constexpr std::array<ExerciseKind, 7> exercise_kinds = {{
    {"at-once", "p = 3 (mod 4): the first approximation is the root"},
    {"passes", "p = 1 (mod 4): a table of passes"},
    {"many-passes", "p - 1 = 2^k*m with k large: a long table of passes"},
    {"no-root", "an a without a square root modulo p"},
    {"euler", "p composite, shown by Euler's criterion (Carmichael numbers among them)"},
    {"fermat", "p composite, shown by Fermat's little theorem"},
    {"root-of-one", "p composite, shown by a square root of 1 other than +-1"},
}};

// The digits of p allowed on a sheet, and the default.
inline constexpr int min_digits = 1, max_digits = 18, default_digits = 4;

// The exercises `request` asks for, from `draws`, each run through the
// program (`run`) to take the path it was chosen for.
std::vector<Exercise> choose_exercises(Draws& draws, const Request& request, const RunAnswers& run);

}  // namespace rootmod
