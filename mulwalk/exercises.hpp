// The exercises of a mulwalk sheet: products a*b reduced modulo m with
// arithmetic up to 2d digits, both paths on every sheet of two or more that
// asks for both, each checked by running the program.
#pragma once

#include <array>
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

// Whether the worked example `text` (print mode's) multiplies directly
// (m below 10^d) rather than by the loop, and the passes of its loop.
bool takes_direct_path(const std::string& text);
int loop_passes(const std::string& text);

// The exercises `request` asks for, from `draws`, each run through the
// program (`run`) to take the path it was chosen for.
std::vector<Exercise> choose_exercises(Draws& draws, const Request& request, const RunAnswers& run);

}  // namespace mulwalk
