// rootmod with the working values' pow_mod for every candidate of the
// non-residue search, as the search was first written: the same screens, and
// a long search that lasts seconds, for the terminal tests that act during it.
#include "rootmod/euler_power.hpp"

namespace {

const bool plain_search = [] {
    rootmod::powers_from_factors = false;
    return true;
}();

}  // namespace
