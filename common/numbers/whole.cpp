// Storing a working value into a Whole, for the values the inline store of
// whole.hpp does not take: those beyond the range, which raise error 207.
#include "common/numbers/whole.hpp"

#include <cstdint>

std::int64_t Whole::store_slow(Work w) {
    if (w.is_integer()) return w.a_;
    if (w.is_quotient()) {
        if (w.b_ == -1 && w.a_ == INT64_MIN) work_detail::raise_at(207, __builtin_return_address(0));
        return work_detail::nearest_quotient(w.a_, w.b_);
    }
    std::int64_t v = 0;
    if (!work_detail::nearest_integer(w.extended_bits(), v))
        work_detail::raise_at(207, __builtin_return_address(0));
    return v;
}
