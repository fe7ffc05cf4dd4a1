// Storing a working value into a Whole, for the values the inline store of
// whole.hpp does not take: those beyond the range, which raise error 207.
#include "common/numbers/whole.hpp"

#include <cstdint>

// Only the inline store calls this, and only for an extended value: it
// stores integers and quotients itself.
std::int64_t Whole::store_slow(Work w) {
    std::int64_t v = 0;
    if (!work_detail::nearest_integer(w.extended_bits(), v))
        work_detail::raise_at(207, __builtin_return_address(0));
    return v;
}
