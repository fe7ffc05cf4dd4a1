// Residue arithmetic modulo m up to 10^18 with the working-value model alone.
#pragma once

#include "common/numbers/whole.hpp"

// The least non-negative residue of a*b modulo m, for 1 <= m <= 10^18; a
// larger modulus stops the program with its message.
Whole mul_mod(Whole a, Whole b, Whole m);
// a^e modulo m by repeated squaring; 1 for e = 0; a negative exponent stops
// the program with its message.
Whole pow_mod(Whole a, Whole e, Whole m);
