// The exercises of a rootmod sheet: square roots modulo p of a given number
// of digits, chosen so that a sheet shows the method's varied paths and its
// stops. Selection arithmetic here is exact 128-bit integer arithmetic of its
// own, apart from the program's working values, which it never replaces.
#pragma once

#include <cstdint>
#include <vector>

#include "common/numbers/exercise.hpp"

namespace rootmod {

// The way a worked example ends, read from its text.
enum class Path {
    root_at_once,    // a root without a non-residue (b = 1 at once: p = 3 mod 4)
    root_by_passes,  // a root after the table of passes
    no_root,         // a has no square root modulo p (p taken for prime)
    euler,           // p composite, found by Euler's criterion
    fermat,          // p composite, found by Fermat's little theorem
    roots_of_one,    // p composite, found by a square root of 1 other than +-1
    other,           // any other end (an even p, a wrong answer, ...)
};

// The path the worked example `text` (print mode's) takes, from its words,
// whatever the locale's glyphs; and the rows of its table of passes that
// follow a pass (0 without a table).
Path path_of(const std::string& text);
int passes_of(const std::string& text);

// Whether n is prime: Miller-Rabin with the bases 2, 3, ..., 37 (the first
// twelve primes), which no composite below 3.3*10^24 passes (Sorenson and
// Webster, 2015), so exact for every 64-bit n. Cost: twelve modular powers,
// O(log n) 128-bit products each. Checked against a sieve to 10^7 and against
// strong pseudoprimes and Carmichael numbers (tests/exercises_test.cpp).
bool is_prime(std::uint64_t n);
// Whether odd n > 2 passes the strong probable-prime test to `base`.
bool is_strong_probable_prime(std::uint64_t n, std::uint64_t base);

// The digits of p allowed on a sheet, and the default.
inline constexpr int min_digits = 1, max_digits = 18, default_digits = 4;

// `count` exercises with p of `digits` digits from `draws`, each checked by
// running the program (`run`) to take the path it was chosen for.
std::vector<Exercise> choose_exercises(Draws& draws, int digits, int count, const RunAnswers& run);

}  // namespace rootmod
