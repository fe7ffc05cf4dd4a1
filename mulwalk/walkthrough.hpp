// The product walkthrough: the dialogue that fixes d, a, b and m, the
// reduction to least residues, the direct path and the reduction loop.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/numbers/whole.hpp"

namespace mulwalk {

// The working values, named by the letters of the screen texts. limit is
// 10^(2d), the bound of the arithmetic; root is 10^d, its square root (m
// below root takes the direct path, since then m² < limit); max_m is the
// largest modulus, limit / 3.
extern std::int16_t d;
extern Whole limit, root, max_m;
extern std::string limit_text, max_m_text;
extern Whole a, b, a0, b0, m, s;
extern Whole g, a_prime, r, b_prime, s_prime;
extern std::int16_t mark_column;

// "                         Press any key to continue ... "
extern const std::string_view pause_text;

// Asks for a whole number in [lo, hi] at (column, row), with the hint on the
// row below, until one is typed; rejected answers are erased in place. The
// prompt and the hint as write_prose takes them, with $ around formulas.
Whole enter_bounded(int column, int row, std::string prompt, std::string hint, Whole lo, Whole hi);
// Holds the walkthrough on row 25 until a key is pressed; the screen and the
// cursor are left as they were.
void pause_line();
// Writes "<value> (mod <m>)" and the character that closes its row: the
// residue the run derived, named as write_derived names it.
void write_residue_of(Whole value, char close, std::string_view prompt, std::string_view rule,
                      std::initializer_list<Work> numbers);
// The least non-negative residue of a modulo m; stops for m <= 0 or m > 10^18.
Whole least_residue(Whole a, Whole m);
// The quotient-splitting loop for m >= root; leaves the result in s.
void reduction_loop();
// The whole program.
void run();

}  // namespace mulwalk
