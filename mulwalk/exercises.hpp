// The exercises of a mulwalk sheet: products a*b reduced modulo m with
// arithmetic up to 2d digits, both paths on every sheet of two or more.
#pragma once

#include <vector>

#include "common/numbers/exercise.hpp"

namespace mulwalk {

// The d of a sheet, and the default.
inline constexpr int min_digits = 1, max_digits = 9, default_digits = 2;

// Whether the worked example `text` (print mode's) multiplies directly
// (m below 10^d) rather than by the loop.
bool takes_direct_path(const std::string& text);

// `count` exercises at d = `digits` from `draws`, each checked by running the
// program (`run`) to take the path it was chosen for.
std::vector<Exercise> choose_exercises(Draws& draws, int digits, int count, const RunAnswers& run);

}  // namespace mulwalk
