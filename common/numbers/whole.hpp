// Whole numbers: the signed 64-bit integers the programs' variables hold.
//
// Arithmetic on Wholes is not integer arithmetic: each +, -, *, / and change
// of sign is carried out on working values (work.hpp), and a working value
// becomes a Whole only when it is stored, by rounding to the nearest integer
// (ties to even). A rounded value outside the range of a Whole is run-time
// error 207.
#pragma once

#include <cstdint>

#include "common/numbers/work.hpp"

// A signed 64-bit whole number.
class Whole {
public:
    constexpr Whole() = default;
    constexpr Whole(std::int64_t v) : v_(v) {}  // NOLINT(google-explicit-constructor)
    constexpr Whole(int v) : v_(v) {}           // NOLINT(google-explicit-constructor)
    // Storing a working value: nearest integer, ties to even; a rounded value
    // outside the range of a Whole (-2^63 .. 2^63 - 1) is run-time error 207.
    // Inline for the integers, the quotients and the extended values within
    // range; only an error leaves the inline code.
    [[gnu::always_inline]] Whole(Work w) {  // NOLINT(google-explicit-constructor)
        if (w.is_integer()) {
            v_ = w.a_;
        } else if (w.is_quotient()) {
            v_ = work_detail::nearest_quotient(w.a_, w.b_);
        } else if (!work_detail::nearest_integer(w.extended_bits(), v_)) {
            v_ = store_slow(w);  // beyond the range: raises
            work_detail::not_a_tail_call();
        }
    }
    // The integer itself, for counters and for writing digits.
    std::int64_t value() const { return v_; }

private:
    // The store of an extended value the inline code found beyond the
    // range, out of line (whole.cpp), with its own return address, in the
    // program's statement, as the location of the error.
    [[gnu::noinline]] static std::int64_t store_slow(Work w);

    std::int64_t v_ = 0;
};

inline Work::Work(Whole w) : a_(w.value()) {}
