// 80-bit extended arithmetic in software. A value's magnitude is
// significand * 2^(exponent - 16383 - 63); exponent field 0 stands for
// exponent 1 with the integer bit clear (subnormals and zeros). Internally an
// operation works on an unbiased-free "exponent, 64-bit significand with its
// top bit set, 64 more bits below" triple and hands it to round_pack, the one
// place that rounds, denormalises and detects overflow.
//
// Everything here is 64-bit integer arithmetic: no long double (it is a
// software type of its own on some targets) and no other floating point.
#include "common/extended/soft.hpp"

#include <bit>
#include <cstdint>
#include <utility>

#include "common/extended/wide.hpp"

namespace soft_ext {
namespace {

constexpr int bias = 16383;
constexpr int exponent_limit = 0x7FFF;  // first exponent field beyond the finite range
constexpr std::uint64_t top_bit = 0x8000000000000000u;

constexpr bool sign_of(Ext80 v) { return (v.sign_exponent >> 15) != 0; }
constexpr int exponent_field(Ext80 v) { return v.sign_exponent & 0x7FFF; }
constexpr Ext80 pack(bool sign, int exponent, std::uint64_t significand) {
    return {significand, static_cast<std::uint16_t>((sign ? 0x8000u : 0u) | static_cast<unsigned>(exponent))};
}

// The exponent and significand of a nonzero value with the integer bit moved
// to the top: subnormals get an exponent below 1.
struct Normal {
    int exponent;
    std::uint64_t significand;
};
inline Normal normalise(Ext80 v) {
    const int e = exponent_field(v);
    if (e != 0) return {e, v.significand};
    const int s = std::countl_zero(v.significand);
    return {1 - s, v.significand << s};
}

// hi:lo shifted right by count (any count >= 0), every bit shifted out ORed
// into the lowest bit, so that a rounding below still sees whether anything
// was lost.
inline wide::U128 shift_right_jam(std::uint64_t hi, std::uint64_t lo, unsigned count) {
    if (count == 0) return {hi, lo};
    if (count < 64) {
        const std::uint64_t lost = lo << (64 - count);
        return {hi >> count, (hi << (64 - count)) | (lo >> count) | (lost != 0 ? 1u : 0u)};
    }
    if (count == 64) return {0, hi | (lo != 0 ? 1u : 0u)};
    if (count < 128) {
        const std::uint64_t lost = (hi << (128 - count)) | lo;
        return {0, (hi >> (count - 64)) | (lost != 0 ? 1u : 0u)};
    }
    return {0, (hi | lo) != 0 ? 1u : 0u};
}

// Rounds (significand + extra / 2^64) * 2^(exponent - 16383 - 63) to the
// format, nearest with ties to even: significand has its top bit set and
// exponent may lie anywhere. Below the normal range the value is first
// shifted to the subnormal scale and so rounded once at its own precision
// (what the x87 unit does with underflow masked); a subnormal that rounds up
// to 2^-16382 becomes the smallest normal. A rounded result beyond the
// largest finite value is an overflow. A few compares and adds; the shift
// for subnormals is a handful more.
Ext80 round_pack(bool sign, int exponent, std::uint64_t significand, std::uint64_t extra, Fault& fault) {
    if (exponent < 1) [[unlikely]] {
        const wide::U128 s = shift_right_jam(significand, extra, static_cast<unsigned>(1 - exponent));
        significand = s.hi;
        extra = s.lo;
        exponent = 0;
    }
    if (extra > top_bit || (extra == top_bit && (significand & 1) != 0)) {
        ++significand;
        if (significand == 0) {
            significand = top_bit;
            ++exponent;
        } else if (exponent == 0 && significand == top_bit) {
            exponent = 1;
        }
    }
    if (exponent >= exponent_limit) [[unlikely]] {
        fault = Fault::overflow;
        return pack(sign, 0, 0);
    }
    return pack(sign, exponent, significand);
}

// An exact nonzero value hi:lo * 2^(exponent - 16383 - 127), hi:lo not
// necessarily normalised, brought to round_pack's form.
inline Ext80 normalise_round_pack(bool sign, int exponent, std::uint64_t hi, std::uint64_t lo, Fault& fault) {
    if (hi == 0) {
        hi = lo;
        lo = 0;
        exponent -= 64;
    }
    const int s = std::countl_zero(hi);
    if (s != 0) {
        hi = (hi << s) | (lo >> (64 - s));
        lo <<= s;
        exponent -= s;
    }
    return round_pack(sign, exponent, hi, lo, fault);
}

// sign * (|x| + |y|).
Ext80 add_magnitudes(Ext80 x, Ext80 y, bool sign, Fault& fault) {
    if (y.significand == 0) return pack(sign, exponent_field(x), x.significand);
    if (x.significand == 0) return pack(sign, exponent_field(y), y.significand);
    // Exponent field 0 counts as 1 (the subnormal scale); the significands then line up as stored.
    int xe = exponent_field(x), ye = exponent_field(y);
    xe += xe == 0;
    ye += ye == 0;
    std::uint64_t xs = x.significand, ys = y.significand;
    if (xe < ye) {
        std::swap(xe, ye);
        std::swap(xs, ys);
    }
    // y aligned to x, 64 bits below x's significand for its tail.
    const wide::U128 b = shift_right_jam(ys, 0, static_cast<unsigned>(xe - ye));
    std::uint64_t hi = xs + b.hi;
    std::uint64_t lo = b.lo;
    if (hi < xs) {
        // Carry out of the top: one more bit of exponent.
        lo = (lo >> 1) | (lo & 1) | (hi << 63);
        hi = (hi >> 1) | top_bit;
        ++xe;
    } else if ((hi & top_bit) == 0) {
        // Two subnormals whose sum stays subnormal: exact as it stands.
        return pack(sign, 0, hi);
    }
    return round_pack(sign, xe, hi, lo, fault);
}

// sign * (|x| - |y|); an exact zero is +0.
Ext80 sub_magnitudes(Ext80 x, Ext80 y, bool sign, Fault& fault) {
    if (y.significand == 0) {
        if (x.significand == 0) return pack(false, 0, 0);
        return pack(sign, exponent_field(x), x.significand);
    }
    if (x.significand == 0) return pack(!sign, exponent_field(y), y.significand);
    int xe = exponent_field(x), ye = exponent_field(y);
    xe += xe == 0;
    ye += ye == 0;
    std::uint64_t xs = x.significand, ys = y.significand;
    if (xe < ye || (xe == ye && xs < ys)) {
        std::swap(xe, ye);
        std::swap(xs, ys);
        sign = !sign;
    }
    if (xe == ye) {
        // Same scale: the difference is exact and needs no rounding, only
        // normalising, down to the subnormal scale at most.
        const std::uint64_t d = xs - ys;
        if (d == 0) return pack(false, 0, 0);
        const int s = std::countl_zero(d);
        if (xe - s >= 1) return pack(sign, xe - s, d << s);
        return pack(sign, 0, d << (xe - 1));
    }
    // x's scale is larger, so x is normal; y aligned below it with 64 guard
    // bits. When the scales differ by one the shifted y is exact and so is
    // any cancellation; otherwise at most one leading bit cancels and the
    // jammed bit stays far below the rounding position.
    const wide::U128 b = shift_right_jam(ys, 0, static_cast<unsigned>(xe - ye));
    const std::uint64_t lo = 0 - b.lo;
    const std::uint64_t hi = xs - b.hi - (b.lo != 0 ? 1u : 0u);
    return normalise_round_pack(sign, xe, hi, lo, fault);
}

}  // namespace

// The value of a signed 64-bit integer, exactly; +0 for 0. One clz and a
// shift. Checked against fild on extremes and random words.
Ext80 from_int64(std::int64_t v) {
    const bool negative = v < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const Ext80 r = from_uint64(magnitude);
    return negative ? negate(r) : r;
}

// The value of an unsigned 64-bit integer, exactly; +0 for 0. One clz and a
// shift. Checked against fild of the integer's 128-bit-safe halves.
Ext80 from_uint64(std::uint64_t v) {
    if (v == 0) return pack(false, 0, 0);
    const int s = std::countl_zero(v);
    return pack(false, bias + 63 - s, v << s);
}

// x + y, rounded. Signs decide between adding and subtracting magnitudes;
// each is a 128-bit alignment, one add or subtract, at most one
// normalisation and round_pack. Checked against fadd.
Ext80 add(Ext80 x, Ext80 y, Fault& fault) {
    const bool xs = sign_of(x);
    return xs == sign_of(y) ? add_magnitudes(x, y, xs, fault) : sub_magnitudes(x, y, xs, fault);
}

// x - y, rounded, as add with y's sign flipped. Checked against fsub.
Ext80 sub(Ext80 x, Ext80 y, Fault& fault) {
    const bool xs = sign_of(x);
    return xs == sign_of(y) ? sub_magnitudes(x, y, xs, fault) : add_magnitudes(x, y, xs, fault);
}

// x * y, rounded: one 64x64->128 product, a one-bit normalisation and
// round_pack, which sees the whole product, so no bit is lost before
// rounding. Checked against fmul.
Ext80 mul(Ext80 x, Ext80 y, Fault& fault) {
    const bool sign = sign_of(x) != sign_of(y);
    if (x.significand == 0 || y.significand == 0) return pack(sign, 0, 0);
    const Normal a = normalise(x), b = normalise(y);
    wide::U128 p = wide::mul(a.significand, b.significand);
    int exponent = a.exponent + b.exponent - bias + 1;
    if ((p.hi & top_bit) == 0) {
        p.hi = (p.hi << 1) | (p.lo >> 63);
        p.lo <<= 1;
        --exponent;
    }
    return round_pack(sign, exponent, p.hi, p.lo, fault);
}

// x / y, rounded: one 128/64 division gives the 64-bit quotient, and its
// remainder against half the divisor gives the rounding direction exactly
// (ties included), so the tail needs no second division. Nonzero / 0 is a
// division by zero, 0 / 0 invalid. Checked against fdiv.
Ext80 div(Ext80 x, Ext80 y, Fault& fault) {
    const bool sign = sign_of(x) != sign_of(y);
    if (y.significand == 0) [[unlikely]] {
        fault = x.significand == 0 ? Fault::invalid : Fault::division_by_zero;
        return pack(sign, 0, 0);
    }
    if (x.significand == 0) return pack(sign, 0, 0);
    const Normal a = normalise(x), b = normalise(y);
    // Both significands lie in [2^63, 2^64): scaled so that the quotient does too.
    int exponent = a.exponent - b.exponent + bias;
    wide::QuotientRemainder qr{};
    if (a.significand < b.significand) {
        qr = wide::div(a.significand, 0, b.significand);
        --exponent;
    } else {
        qr = wide::div(a.significand >> 1, a.significand << 63, b.significand);
    }
    // The tail qr.remainder / divisor as round_pack's extra word: only whether
    // it is zero, below, at or above one half matters (after a subnormal shift
    // only whether it is zero).
    std::uint64_t extra = 0;
    if (qr.remainder != 0) {
        const std::uint64_t rest = b.significand - qr.remainder;
        extra = qr.remainder > rest ? top_bit | 1 : qr.remainder == rest ? top_bit : 1;
    }
    return round_pack(sign, exponent, qr.quotient, extra, fault);
}

// The nearest integer, ties to even, with v's sign kept (so -0.3 gives -0),
// as frndint rounds to nearest. A mask and an add on the significand; a carry
// out of the top moves the exponent. Checked against frndint.
Ext80 round_to_integral(Ext80 v) {
    const int e = exponent_field(v) - bias;  // unbiased; the integer bit weighs 2^e
    const bool sign = sign_of(v);
    if (e >= 63) return v;                   // no fraction bits
    if (e < -1) return pack(sign, 0, 0);     // below one half, subnormals and zeros included
    if (e == -1) {                           // [0.5, 1): one exactly when above one half
        return v.significand > top_bit ? pack(sign, bias, top_bit) : pack(sign, 0, 0);
    }
    const int fraction_bits = 63 - e;  // 1..63
    const std::uint64_t unit = std::uint64_t{1} << fraction_bits;
    const std::uint64_t half = unit >> 1;
    const std::uint64_t fraction = v.significand & (unit - 1);
    std::uint64_t integral = v.significand - fraction;
    if (fraction > half || (fraction == half && (integral & unit) != 0)) {
        integral += unit;
        if (integral == 0) return pack(sign, exponent_field(v) + 1, top_bit);
    }
    return pack(sign, exponent_field(v), integral);
}

// v minus v truncated toward zero, exactly: the fraction bits of the
// significand, normalised, with v's sign; +0 when v is whole (as x - x is),
// v itself when |v| < 1. A mask and a clz. Checked against x87 v - truncl(v).
Ext80 fractional_part(Ext80 v) {
    const int e = exponent_field(v) - bias;
    if (v.significand == 0 || e >= 63) return pack(false, 0, 0);
    if (e < 0) return v;
    const int fraction_bits = 63 - e;  // 1..63
    const std::uint64_t fraction = v.significand & ((std::uint64_t{1} << fraction_bits) - 1);
    if (fraction == 0) return pack(false, 0, 0);
    const int s = std::countl_zero(fraction);
    // The exponent stays normal: at least 16383 - 63.
    return pack(sign_of(v), exponent_field(v) - s, fraction << s);
}

// The integer nearest to v (ties to even; the callers pass whole values) when
// it lies in -2^63 .. 2^63 - 1, and false otherwise, as fistp reports an
// invalid operation. A rounding and a shift. Checked against fistp and its
// status flag.
bool to_int64(Ext80 v, std::int64_t& out) {
    const Ext80 r = round_to_integral(v);
    if (r.significand == 0) {
        out = 0;
        return true;
    }
    const int e = exponent_field(r) - bias;
    const bool negative = sign_of(r);
    if (e >= 63) {
        if (!negative || e > 63 || r.significand != top_bit) return false;
        out = INT64_MIN;
        return true;
    }
    const std::uint64_t magnitude = r.significand >> (63 - e);
    out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

}  // namespace soft_ext
