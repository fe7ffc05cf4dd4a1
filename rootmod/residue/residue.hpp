// Residue arithmetic modulo m up to 10^18: the values the working-value
// model gives, computed exactly.
#pragma once

#include "common/numbers/whole.hpp"

// The least non-negative residue of a*b modulo m, for 1 <= m <= 10^18; a
// larger modulus stops the program with its message.
Whole mul_mod(Whole a, Whole b, Whole m);
// a^e modulo m by repeated squaring; 1 for e = 0; a negative exponent stops
// the program with its message.
Whole pow_mod(Whole a, Whole e, Whole m);

// The same two operations computed with the working values alone, in the
// three ways of multiplying that keep every product below 2^64. For
// 1 <= m <= 10^18 they are exact, and mul_mod and pow_mod take an exact
// integer path there instead, which gives the same values in a fraction of
// the time (residue_test holds the two paths to each other and to 128-bit
// arithmetic); for every other modulus mul_mod and pow_mod are these. The
// search as first written, which the terminal tests run for its seconds,
// calls them too.
namespace residue_working {

Whole mul_mod(Whole a, Whole b, Whole m);
Whole pow_mod(Whole a, Whole e, Whole m);

}  // namespace residue_working
