// The square root modulo p by the Tonelli-Shanks method, with its trace.
#pragma once

#include "common/numbers/whole.hpp"

namespace rootmod {

// The program's working values.
extern Whole a, p, x;
// Whether sqrt_mod writes its work; its stops are written either way.
extern bool show_work;

// x with x*x = a (mod p) and 2x < p, for an odd prime p and a residue a; p = 2
// and a = 0 (mod p) are answered at once. Every other case ends the program
// with its diagnosis.
Whole sqrt_mod(Whole a, Whole p);
// The whole program.
void run();

}  // namespace rootmod
