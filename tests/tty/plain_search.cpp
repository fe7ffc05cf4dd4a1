// rootmod with a pow_mod for every candidate of the non-residue search, as
// before the powers were kept per prime factor: the same screens, and a long
// search that lasts seconds, for the terminal tests that act during it.
#include "rootmod/euler_power.hpp"

namespace {

const bool plain_search = [] {
    rootmod::powers_from_factors = false;
    return true;
}();

}  // namespace
