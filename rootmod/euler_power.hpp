// Euler's powers z^((p-1)/2) modulo p for the non-residue search, taken from
// the kept powers of z's prime factors once the search has run for a while.
#pragma once

#include "common/numbers/whole.hpp"

namespace rootmod {

// Whether euler_power may build its powers from those of the prime factors
// (the default); off, every power comes from the working values' pow_mod,
// as the search was first written. The values are the same either way: the
// tests compare the two.
extern bool powers_from_factors;

// pow_mod (z, h, p), for the search's candidates z.
Whole euler_power(Whole z, Whole h, Whole p);

}  // namespace rootmod
