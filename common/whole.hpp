// Whole numbers and the working values that every expression over them is
// evaluated in.
//
// A Whole is a signed 64-bit integer. Arithmetic on Wholes is not integer
// arithmetic: each +, -, *, / and change of sign is carried out on working
// values, base-2 floating point with a 64-bit significand, correctly rounded
// to nearest with ties to even, and comparisons are exact. A working value
// becomes a Whole only when it is stored, by rounding to the nearest integer
// (ties to even). Invalid operations, division by zero and overflow end the
// program with a run-time error.
//
// This header is the one place that knows how working values are provided:
// today the x87 extended type of x86-64 (long double), with the x87 control
// word left at 64-bit precision and round-to-nearest. A software backend would
// replace the bodies of Work and Whole and the helpers in the detail namespace, and
// no caller would notice.
#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>

class Whole;

namespace work_detail {
using Ext = long double;
static_assert(LDBL_MANT_DIG == 64, "working values need a 64-bit significand");

// Raises the run-time error `code`, located at the caller of the failing
// operation. Out of line and cold, so that the inline operations stay small.
[[noreturn, gnu::noinline, gnu::cold]] void raise(int code);

// Nearest integer, ties to even, kept in the register: the x87 rounding
// instruction under the round-to-nearest mode set at start. A C cast would
// truncate instead, switching the rounding mode around every store is slow,
// and even a plain store through memory (fistp, then fild to use the value
// again) costs several times as much on the dependency chain.
inline Ext round_nearest(Ext x) {
    Ext r;
    asm("frndint" : "=t"(r) : "0"(x));
    return r;
}

// The integer of an integral value within the 64-bit range, exactly.
inline std::int64_t to_int64(Ext x) {
    std::int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}
}  // namespace work_detail

// A working value.
class Work {
public:
    constexpr Work() = default;
    // Every integer of magnitude up to 2^64 is a working value exactly.
    constexpr Work(int v) : v_(v) {}
    constexpr Work(long v) : v_(static_cast<work_detail::Ext>(v)) {}
    constexpr Work(long long v) : v_(static_cast<work_detail::Ext>(v)) {}
    constexpr Work(unsigned long long v) : v_(static_cast<work_detail::Ext>(v)) {}
    Work(Whole w);  // NOLINT(google-explicit-constructor): a Whole is a working value

    // Declared here for access, defined below at namespace scope, so that
    // they also apply to Wholes and integer constants.
    friend Work operator+(Work x, Work y);
    friend Work operator-(Work x, Work y);
    friend Work operator*(Work x, Work y);
    friend Work operator/(Work x, Work y);
    friend Work operator-(Work x);
    friend bool operator==(Work x, Work y);
    friend bool operator<(Work x, Work y);

    // v minus v truncated toward zero, exactly; zero exactly when v is whole.
    friend Work fractional_part(Work v);
    // acc * 10^n for n >= 0, acc / 10^-n for n < 0, rounded to the working
    // precision (exact powers of ten up to 10^27); nothing when the result
    // leaves the working range.
    friend std::optional<Work> scale_by_power_of_ten(Work acc, int n);
    // True for a negative value; false for zero of either sign.
    bool negative() const { return v_ < 0; }

private:
    constexpr Work(work_detail::Ext v, int /*tag*/) : v_(v) {}
    static Work checked(work_detail::Ext r) {
        // Only an overflow leaves the finite range: the operands always are.
        if (!(__builtin_fabsl(r) <= LDBL_MAX)) work_detail::raise(205);
        return Work(r, 0);
    }
    friend class Whole;
    work_detail::Ext v_ = 0;
};

// A signed 64-bit whole number. It is held as the working value of that
// integer, so that using a Whole in an expression needs no conversion and a
// store is one rounding in the register plus a range check.
class Whole {
public:
    constexpr Whole() = default;
    constexpr Whole(std::int64_t v)
        : v_(static_cast<work_detail::Ext>(v)) {}  // NOLINT(google-explicit-constructor)
    constexpr Whole(int v) : v_(v) {}              // NOLINT(google-explicit-constructor)
    // Storing a working value: nearest integer, ties to even; a rounded value
    // outside the range of a Whole (-2^63 .. 2^63 - 1) is run-time error 207.
    Whole(Work w)  // NOLINT(google-explicit-constructor)
        : v_(work_detail::round_nearest(w.v_)) {
        if (__builtin_expect(!(__builtin_fabsl(v_) < 0x1p63L), 0) && v_ != -0x1p63L) work_detail::raise(207);
    }
    // The integer itself, for counters and for writing digits.
    std::int64_t value() const { return work_detail::to_int64(v_); }

private:
    friend class Work;
    work_detail::Ext v_ = 0;
};

inline Work::Work(Whole w) : v_(w.v_) {}

inline Work operator+(Work x, Work y) { return Work::checked(x.v_ + y.v_); }
inline Work operator-(Work x, Work y) { return Work::checked(x.v_ - y.v_); }
inline Work operator*(Work x, Work y) { return Work::checked(x.v_ * y.v_); }
inline Work operator/(Work x, Work y) {
    if (y.v_ == 0) work_detail::raise(x.v_ == 0 ? 207 : 200);
    return Work::checked(x.v_ / y.v_);
}
inline Work operator-(Work x) { return Work(-x.v_, 0); }

inline bool operator==(Work x, Work y) { return x.v_ == y.v_; }
inline bool operator<(Work x, Work y) { return x.v_ < y.v_; }
inline bool operator!=(Work x, Work y) { return !(x == y); }
inline bool operator>(Work x, Work y) { return y < x; }
// Working values are never NaN, so the order is total.
inline bool operator<=(Work x, Work y) { return !(y < x); }
inline bool operator>=(Work x, Work y) { return !(x < y); }

Work fractional_part(Work v);
std::optional<Work> scale_by_power_of_ten(Work acc, int n);

// Sets the evaluation settings (64-bit precision, round to nearest, all
// floating-point exceptions masked, since errors are detected explicitly).
// Called once before a program's first statement.
void establish_evaluation_settings();
