// Placeholder until the residue arithmetic lands.
#include "residue.hpp"
Whole mul_mod(Whole, Whole, Whole) { return 0; }
Whole pow_mod(Whole, Whole, Whole) { return 0; }
