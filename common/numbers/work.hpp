// Working values: what every expression over Wholes is evaluated in, and
// the rounding steps that turn them back into integers.
//
// A working value is a base-2 floating-point number with a 64-bit
// significand (the 80-bit extended format of ext80.hpp): each +, -, *, / and
// change of sign is correctly rounded to nearest with ties to even, and
// comparisons are exact. Invalid operations, division by zero and overflow
// end the program with a run-time error, located at the program's statement.
//
// This header is the one place that knows how extended values are provided:
// by the backend the project was configured with (WORKING_VALUES_X87: the
// x87 unit, x87.hpp; WORKING_VALUES_SOFT: portable software, soft.hpp). Most
// working values never reach it. A Work is one of
//   - an integer that fits in 64 bits: sums, differences and products of
//     Wholes while they fit, checked by the compiler's overflow builtins;
//   - a quotient n/d of such integers, left unevaluated: its only common use
//     is to be stored, and for |n| <= 2^63 the nearest integer to the exact
//     quotient (ties to even) is also the nearest integer to the quotient
//     rounded to 64 bits (see nearest_quotient), so a store is one integer
//     division;
//   - any other extended value, computed by the backend.
// The fast paths are inline; everything else is out of line in work.cpp,
// which calls the backend. The sign of a zero is dropped where an integer
// holds it: a zero's sign only ever reaches other zeros, or a division by
// it, which is an error either way, so nothing can observe it. Storing a
// working value into a Whole is whole.hpp's.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "common/numbers/extended/ext80.hpp"
#include "common/numbers/extended/wide.hpp"

#if defined(WORKING_VALUES_X87)
#include "common/numbers/extended/x87.hpp"
#elif defined(WORKING_VALUES_SOFT)
#include "common/numbers/extended/soft.hpp"
#else
#error "the build chooses the working-value backend: define WORKING_VALUES_X87 or WORKING_VALUES_SOFT"
#endif

class Whole;

namespace work_detail {

#if defined(WORKING_VALUES_X87)
namespace backend = x87_ext;
inline constexpr const char* backend_name = "x87";
#else
namespace backend = soft_ext;
inline constexpr const char* backend_name = "soft";
#endif

// Raises the run-time error `code`, located at the caller of the failing
// operation: called straight from the inline operations, so its return
// address lies in the program's statement. Out of line and cold, so that the
// inline operations stay small.
[[noreturn, gnu::noinline, gnu::cold]] void raise(int code);
// Raises `code` located at `where`: for the out-of-line operations, which
// pass their own return address, taken only once an error is there (in
// WebAssembly it comes from a walk of the stack, which costs far more than
// the operation).
[[noreturn, gnu::noinline, gnu::cold]] void raise_at(int code, const void* where);

// Placed after a call to an operation that can raise an error: the call is
// then never the last thing in its function, so the compiler cannot turn it
// into a jump, which would make the error name the caller's caller. Emits
// nothing.
[[gnu::always_inline]] inline void not_a_tail_call() { asm volatile(""); }

inline std::uint64_t magnitude(std::int64_t v) {
    const auto sign = static_cast<std::uint64_t>(v >> 63);
    return (static_cast<std::uint64_t>(v) ^ sign) - sign;
}

// The nearest integer to n/d, ties to even, for d != 0. For |n| <= 2^63 it
// is also the store of n/d rounded to 64 significant bits: with n/d in
// [2^k, 2^(k+1)) that rounding errs by at most 2^(k-64), while a quotient
// that is neither exact nor a tie lies at least 1/(2|d|) from every
// half-integer, and |d| * 2^k < |n| <= 2^63 makes 2^(k-64) < 1/(2|d|); a tie
// j + 1/2 has at most 64 significant bits and is not rounded at all. So the
// 64-bit rounding never moves a quotient onto or across a half-integer.
//
// Computed as the truncated quotient of n moved half a divisor away from
// zero, which rounds halves away from zero; a tie (an exact such quotient
// by an even divisor) that came out odd goes back one. The rounding is thus
// part of the division instead of a chain of compares after it, and the
// rare tie is a branch. n so close to the ends of the range that moving it
// overflows takes the remainder's way instead. |n| <= |d| (a residue over its
// modulus) needs no division: the quotient is 0 or +-1, 1 exactly when |n| is
// above |d| - |n|, and a tie |n| = |d| - |n| goes to 0.
[[gnu::always_inline]] inline std::int64_t nearest_quotient(std::int64_t n, std::int64_t d) {
    const std::uint64_t n_size = magnitude(n);
    const std::uint64_t d_size = magnitude(d);
    // A constant divisor is a multiply already: the compare would only add to it.
    if (!__builtin_constant_p(d) && n_size <= d_size) {
        const auto away = static_cast<std::int64_t>(n_size > d_size - n_size);
        return (n ^ d) < 0 ? -away : away;
    }
    if (__builtin_expect(d == -1, 0)) {
        if (n == INT64_MIN) raise(207);  // 2^63 is beyond the range of a Whole
        return -n;
    }
    const std::int64_t sign = n >> 63;  // 0 or -1
    const auto half = static_cast<std::int64_t>(magnitude(d) >> 1);
    std::int64_t moved;
    if (__builtin_expect(!__builtin_add_overflow(n, (half ^ sign) - sign, &moved), 1)) {
        std::int64_t q = moved / d;
        if (__builtin_expect(moved % d == 0, 0) && (d & 1) == 0 && (q & 1) != 0) q -= (q >> 63) | 1;
        return q;
    }
    std::int64_t q = n / d;
    const std::uint64_t twice = 2 * magnitude(n % d);  // below 2^64: |n % d| < |d| <= 2^63
    const std::uint64_t whole = magnitude(d);
    if (twice > whole || (twice == whole && (q & 1) != 0)) q += (n ^ d) < 0 ? -1 : 1;
    return q;
}

inline constexpr int exponent_bias = 16383;

// A magnitude m = hi*2^64 + lo with 2^63 <= m < 2^128, and its sign, rounded
// to 64 significant bits, nearest with ties to even: what a 64-bit integer
// sum or product that overflowed 64 bits becomes. Below 2^64 it is exact with
// its top bit set. Rounding up is the carry out of the dropped bits plus just
// under a half, plus one more for an odd significand (a tie goes to even):
// two additions instead of a chain of compares. Inline, as the quotient
// estimate of every remainder of the largest moduli starts with a rounded
// product. Checked against the backend's sums and products by the tests of
// integers beyond 64 bits.
[[gnu::always_inline]] inline Ext80 round_wide(bool negative, wide::U128 m) {
    constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;
    const unsigned sign = negative ? 0x8000u : 0u;
    if (m.hi == 0) return {m.lo, static_cast<std::uint16_t>(sign | (exponent_bias + 63))};
    const int lead = std::countl_zero(m.hi);
    std::uint64_t significand = (m.hi << lead) | ((m.lo >> 1) >> (63 - lead));
    const std::uint64_t dropped = m.lo << lead;  // the bits below, left-aligned
    std::uint64_t unused = 0;
    const std::uint64_t up = static_cast<std::uint64_t>(
        __builtin_add_overflow(dropped, (top_bit - 1) + (significand & 1), &unused));
    // A carry out of the significand is 2^64: one binade up.
    const auto carry = static_cast<std::uint64_t>(__builtin_add_overflow(significand, up, &significand));
    significand |= carry << 63;
    const auto exponent = static_cast<unsigned>(exponent_bias + 127 - lead) + static_cast<unsigned>(carry);
    return {significand, static_cast<std::uint16_t>(sign | exponent)};
}

// x/d correctly rounded, for an integral x = significand * 2^(e - 63) with
// 2^63 <= |x| < 2^127 and a nonzero d with |x/d| below about 2^63 (false
// when it is larger): the rounded wide product of a remainder's quotient
// estimate divided by the modulus. With N = |x| and D = |d|, N * 2^s / D has
// 63 or 64 bits for the s below, so one 128/64 division gives them; a 63-bit
// quotient takes its 64th bit from the remainder, and the last remainder
// rounds (nearest, ties to even). Inline, as the division dominates it.
// Checked against the backend's division by the tests of wide quotients.
[[gnu::always_inline]] inline bool integral_quotient(std::uint64_t significand, std::uint16_t sign_exponent,
                                                     std::int64_t d, Ext80& result) {
    const std::uint64_t divisor = magnitude(d);
    const int n_bits = (sign_exponent & 0x7FFF) - exponent_bias + 1;  // 64..127
    const int d_bits = 64 - std::countl_zero(divisor);
    const int s = 63 + d_bits - n_bits;
    if (s < 0) return false;
    // N * 2^s is the significand shifted left by d_bits - 1 (0..63).
    const int left = d_bits - 1;
    const wide::U128 n = {left == 0 ? 0 : significand >> (64 - left), significand << left};
    const wide::QuotientRemainder qr = wide::div(n.hi, n.lo, divisor);
    // A 63-bit quotient takes one more bit from the remainder; whether it has
    // 63 bits, that bit and the rounding are all as random as the operands,
    // so flags and masks. r < divisor <= 2^63, so 2r fits.
    const std::uint64_t short_by = ~qr.quotient >> 63;  // 1 for 63 bits
    const std::uint64_t next = short_by & static_cast<std::uint64_t>(2 * qr.remainder >= divisor);
    std::uint64_t q = (qr.quotient << short_by) | next;
    const std::uint64_t r = (qr.remainder << short_by) - (divisor & (0 - next));
    const std::uint64_t up =
        static_cast<std::uint64_t>(2 * r > divisor) | (static_cast<std::uint64_t>(2 * r == divisor) & q & 1);
    q += up;
    const std::uint64_t carry = static_cast<std::uint64_t>(q == 0) & up;
    q |= carry << 63;
    const int exponent = 63 - s - static_cast<int>(short_by) + static_cast<int>(carry);
    const bool negative = (sign_exponent >> 15 != 0) != (d < 0);
    result = {q, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent_bias + exponent))};
    return true;
}

// The nearest integer to v, ties to even, when it lies in the range of a
// Whole (false otherwise). A shift and a compare for the half: inline, since
// every remainder's quotient estimate is stored this way. Checked against
// the backend's rounding and conversion by the tests of stores.
[[gnu::always_inline]] inline bool nearest_integer(Ext80 v, std::int64_t& out) {
    constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;
    const bool negative = v.sign_exponent >> 15 != 0;
    const int e = (v.sign_exponent & 0x7FFF) - exponent_bias;
    std::uint64_t m = 0;  // the magnitude of the result
    if (e >= 0 && e <= 62) {
        const int fraction_bits = 63 - e;
        m = v.significand >> fraction_bits;
        const std::uint64_t fraction = v.significand & ((std::uint64_t{1} << fraction_bits) - 1);
        const std::uint64_t half = std::uint64_t{1} << (fraction_bits - 1);
        m += static_cast<std::uint64_t>(fraction > half) |
             (static_cast<std::uint64_t>(fraction == half) & m & 1);
    } else if (e <= -2 || v.significand == 0) {
        m = 0;  // below 1/2
    } else if (e == -1) {
        m = v.significand == top_bit ? 0 : 1;  // 1/2 goes to 0
    } else if (e == 63) {
        m = v.significand;
    } else {
        return false;
    }
    if (m > (negative ? top_bit : top_bit - 1)) return false;
    out = negative ? static_cast<std::int64_t>(0 - m) : static_cast<std::int64_t>(m);
    return true;
}

}  // namespace work_detail

// A working value, in two words so that it travels in registers.
class Work {
public:
    constexpr Work() = default;
    // Every integer of magnitude up to 2^64 is a working value exactly.
    constexpr Work(int v) : a_(v) {}
    constexpr Work(long v) : a_(v) {}
    constexpr Work(long long v) : a_(v) {}
    constexpr Work(unsigned long long v)
        : a_(static_cast<std::int64_t>(v)), b_(v >> 63 != 0 ? extended_tag + 16383 + 63 : 0) {}
    // A Whole is a working value (defined in whole.hpp, with Whole).
    Work(Whole w);  // NOLINT(google-explicit-constructor)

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
    bool negative() const {
        if (is_integer()) return a_ < 0;
        if (is_quotient()) return a_ != 0 && (a_ < 0) != (b_ < 0);
        return (b_ & 0x8000) != 0 && a_ != 0;
    }

    // The 80-bit value itself, and a working value from one: for the tests
    // that hold this type against its backend.
    friend Ext80 to_ext80(Work v);
    static Work from_ext80(Ext80 v);

private:
    // b_ says which kind a_ holds:
    //   0                      an integer, a_;
    //   extended_tag + s       an extended value with significand a_ and
    //                          sign-exponent s (0..0xFFFF);
    //   any other value        the quotient a_ / b_ (so quotients by the
    //                          few divisors within 2^16 of -2^63 are
    //                          evaluated at once instead).
    static constexpr std::int64_t extended_tag = INT64_MIN;
    static constexpr std::int64_t extended_top = extended_tag + 0xFFFF;
    constexpr Work(std::int64_t a, std::int64_t b, int /*tag*/) : a_(a), b_(b) {}
    static Work extended(Ext80 v) {
        return Work(static_cast<std::int64_t>(v.significand), extended_tag + v.sign_exponent, 0);
    }
    bool is_integer() const { return b_ == 0; }
    bool is_quotient() const { return b_ > extended_top && b_ != 0; }
    bool is_extended() const { return b_ <= extended_top; }
    Ext80 extended_bits() const {
        return {static_cast<std::uint64_t>(a_), static_cast<std::uint16_t>(b_ & 0xFFFF)};
    }

    // The out-of-line operations (work.cpp), for every case the inline ones
    // do not take. Each is called straight from an inline operation and takes
    // its own return address, in the program's statement, as the location of
    // any error it raises.
    //
    // x + y or x - y for 64-bit integers whose result overflowed 64 bits (such
    // products are inline): then x and the term added (y, or -y) have the
    // same sign, and the magnitude is |x| + |y|, at most 2^64, which 64
    // significant bits hold exactly. Separate from the general operations and
    // with the integers alone as arguments, so that the inline code keeps its
    // operands in registers.
    [[gnu::noinline]] static Work overflowed_sum(std::int64_t x, std::int64_t y);
    // x op y on the backend, for op one of its add, sub, mul and div; a fault
    // is raised as its run-time error.
    template <Ext80 (*operation)(Ext80, Ext80, Fault&)>
    [[gnu::noinline]] static Work on_backend(Work x, Work y);
    [[gnu::noinline]] static Work negate_slow(Work x);
    // -1, 0 or 1 as x is below, equal to or above y.
    [[gnu::noinline]] static int compare_slow(Work x, Work y);

    friend class Whole;

    std::int64_t a_ = 0;
    std::int64_t b_ = 0;
};

[[gnu::always_inline]] inline Work operator+(Work x, Work y) {
    std::int64_t r;
    if (x.is_integer() && y.is_integer()) {
        if (__builtin_expect(!__builtin_add_overflow(x.a_, y.a_, &r), 1)) return Work(r);
        return Work::overflowed_sum(x.a_, y.a_);
    }
    const Work slow = Work::on_backend<work_detail::backend::add>(x, y);
    work_detail::not_a_tail_call();
    return slow;
}

[[gnu::always_inline]] inline Work operator-(Work x, Work y) {
    std::int64_t r;
    if (x.is_integer() && y.is_integer()) {
        if (__builtin_expect(!__builtin_sub_overflow(x.a_, y.a_, &r), 1)) return Work(r);
        return Work::overflowed_sum(x.a_, y.a_);
    }
    const Work slow = Work::on_backend<work_detail::backend::sub>(x, y);
    work_detail::not_a_tail_call();
    return slow;
}

[[gnu::always_inline]] inline Work operator*(Work x, Work y) {
    std::int64_t r;
    if (x.is_integer() && y.is_integer()) {
        if (__builtin_expect(!__builtin_mul_overflow(x.a_, y.a_, &r), 1)) return Work(r);
        return Work::extended(work_detail::round_wide(
            (x.a_ ^ y.a_) < 0, wide::mul(work_detail::magnitude(x.a_), work_detail::magnitude(y.a_))));
    }
    const Work slow = Work::on_backend<work_detail::backend::mul>(x, y);
    work_detail::not_a_tail_call();
    return slow;
}

[[gnu::always_inline]] inline Work operator/(Work x, Work y) {
    if (x.is_integer() && y.is_integer()) {
        if (y.a_ == 0) work_detail::raise(x.a_ == 0 ? 207 : 200);
        if (__builtin_expect(y.a_ > Work::extended_top, 1)) return Work(x.a_, y.a_, 0);
    } else if (x.is_extended() && y.is_integer() && y.a_ != 0) {
        // A rounded product beyond 64 bits by an integer: a quotient with a
        // fraction stays extended; a whole one (rare) is given its integer
        // form out of line.
        const int e = static_cast<int>(x.b_ & 0x7FFF) - work_detail::exponent_bias;
        Ext80 q{};
        if (e >= 63 && e <= 126 &&
            work_detail::integral_quotient(static_cast<std::uint64_t>(x.a_),
                                           static_cast<std::uint16_t>(x.b_ & 0xFFFF), y.a_, q)) {
            const int qe = (q.sign_exponent & 0x7FFF) - work_detail::exponent_bias;
            if (qe < 0 || (qe <= 62 && (q.significand << (qe + 1)) != 0)) return Work::extended(q);
            return Work::from_ext80(q);
        }
    }
    const Work r = Work::on_backend<work_detail::backend::div>(x, y);
    work_detail::not_a_tail_call();
    return r;
}

[[gnu::always_inline]] inline Work operator-(Work x) {
    if (x.is_integer() && x.a_ != INT64_MIN) return Work(-x.a_);
    return Work::negate_slow(x);
}

[[gnu::always_inline]] inline bool operator==(Work x, Work y) {
    if (x.is_integer() && y.is_integer()) return x.a_ == y.a_;
    return Work::compare_slow(x, y) == 0;
}
[[gnu::always_inline]] inline bool operator<(Work x, Work y) {
    if (x.is_integer() && y.is_integer()) return x.a_ < y.a_;
    return Work::compare_slow(x, y) < 0;
}
inline bool operator!=(Work x, Work y) { return !(x == y); }
inline bool operator>(Work x, Work y) { return y < x; }
// Working values are never NaN, so the order is total.
inline bool operator<=(Work x, Work y) { return !(y < x); }
inline bool operator>=(Work x, Work y) { return !(x < y); }

Work fractional_part(Work v);
std::optional<Work> scale_by_power_of_ten(Work acc, int n);

// Sets the evaluation settings the backend needs (for the x87 unit: 64-bit
// precision, round to nearest, all exceptions masked, since errors are
// detected explicitly). Called once before a program's first statement.
void establish_evaluation_settings();
