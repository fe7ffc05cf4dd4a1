// 80-bit extended arithmetic in software. A value's magnitude is
// significand * 2^(exponent - 16383 - 63); exponent field 0 stands for
// exponent 1 with the integer bit clear (subnormals and zeros). Internally an
// operation works on a triple of unbiased exponent, 64-bit significand with
// its top bit set and 64 more bits below, and hands it to round_pack, the one
// place that rounds, denormalises and detects overflow.
//
// Everything here is 64-bit integer arithmetic: no long double (it is a
// software type of its own on some targets) and no other floating point.
#include "common/numbers/extended/soft.hpp"

#include <bit>
#include <cstdint>

#include "common/numbers/extended/wide.hpp"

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
// was lost. Only the subnormal results need it.
wide::U128 shift_right_jam(std::uint64_t hi, std::uint64_t lo, unsigned count) {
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

// round_pack below the normal range: the value is first shifted to the
// subnormal scale and so rounded once at its own precision (what the x87
// unit does with underflow masked); a subnormal that rounds up to 2^-16382
// becomes the smallest normal. Out of line: rare.
[[gnu::noinline]] Ext80 round_pack_subnormal(bool sign, int exponent, std::uint64_t significand,
                                             std::uint64_t extra) {
    const wide::U128 s = shift_right_jam(significand, extra, static_cast<unsigned>(1 - exponent));
    const std::uint64_t up = (s.lo > top_bit) | ((s.lo == top_bit) & s.hi);
    significand = s.hi + up;
    return pack(sign, (significand & top_bit) != 0 ? 1 : 0, significand);
}

// Rounds (significand + extra / 2^64) * 2^(exponent - 16383 - 63) to the
// format, nearest with ties to even: significand has its top bit set and
// exponent may lie anywhere. A rounded result beyond the largest finite
// value is an overflow. Branch-free rounding, then two rarely taken tests.
inline Ext80 round_pack(bool sign, int exponent, std::uint64_t significand, std::uint64_t extra,
                        Fault& fault) {
    if (exponent < 1) [[unlikely]]
        return round_pack_subnormal(sign, exponent, significand, extra);
    const std::uint64_t up = (extra > top_bit) | ((extra == top_bit) & significand);
    significand += up;
    if (significand == 0) [[unlikely]] {  // all ones rounded up: the next power of two
        significand = top_bit;
        ++exponent;
    }
    if (exponent >= exponent_limit) [[unlikely]] {
        fault = Fault::overflow;
        return pack(sign, 0, 0);
    }
    return pack(sign, exponent, significand);
}

// An exact value hi:lo * 2^(exponent - 16383 - 127), nonzero and not
// necessarily normalised, brought to round_pack's form.
inline Ext80 normalise_round_pack(bool sign, int exponent, std::uint64_t hi, std::uint64_t lo, Fault& fault) {
    if (hi == 0) [[unlikely]] {
        hi = lo;
        lo = 0;
        exponent -= 64;
    }
    const int s = std::countl_zero(hi);
    // (lo >> 1) >> (63 - s) is lo >> (64 - s), also for s = 0.
    hi = (hi << s) | ((lo >> 1) >> (63 - s));
    lo <<= s;
    return round_pack(sign, exponent - s, hi, lo, fault);
}

// The operands of a sum or difference ordered by magnitude, the larger's
// scale, and the smaller's significand aligned to it as hi:lo with 64 bits
// below the larger's significand. Exponent field 0 counts as 1 (the
// subnormal scale), so that the significands line up as stored, zeros
// included. Only scales up to 65 apart are aligned (farther ones leave the
// larger operand as the result); at 65 the one bit shifted out is jammed.
struct Aligned {
    bool swapped;
    int big_field;  // the larger operand's exponent field
    int exponent;   // its scale: the field, or 1 for field 0
    int distance;   // how far apart the scales are
    std::uint64_t big;
    wide::U128 small;
};
inline Aligned align(Ext80 x, Ext80 y, bool by_magnitude) {
    const int xf = exponent_field(x), yf = exponent_field(y);
    const int xe = xf + (xf == 0), ye = yf + (yf == 0);
    const bool swapped = xe < ye || (by_magnitude && xe == ye && x.significand < y.significand);
    Aligned a{swapped,
              swapped ? yf : xf,
              swapped ? ye : xe,
              swapped ? ye - xe : xe - ye,
              swapped ? y.significand : x.significand,
              {}};
    const std::uint64_t s = swapped ? x.significand : y.significand;
    if (a.distance < 64) [[likely]] {
        // (s << 1) << (63 - d) is s << (64 - d), also 0 for d = 0.
        a.small = {s >> a.distance, (s << 1) << (63 - a.distance)};
    } else if (a.distance == 64) {
        a.small = {0, s};
    } else if (a.distance == 65) {
        a.small = {0, (s >> 1) | (s & 1)};
    }
    return a;
}

// sign * (|x| + |y|): an add of aligned significands, a branch-free carry
// into the exponent and round_pack.
Ext80 add_magnitudes(Ext80 x, Ext80 y, bool sign, Fault& fault) {
    const Aligned a = align(x, y, false);
    // Below half an ulp of the larger: the sum rounds to it.
    if (a.distance >= 65) return pack(sign, a.big_field, a.big);
    std::uint64_t hi = a.big + a.small.hi;
    const std::uint64_t carry = hi < a.big ? 1 : 0;
    // A carry needs the scales less than 64 apart, where lo is exact and its lowest bit 0.
    const std::uint64_t lo = (a.small.lo >> carry) | ((hi & carry) << 63);
    hi = (hi >> carry) | (carry << 63);
    // Two subnormals (or zeros) whose sum stays subnormal: exact as it stands.
    if ((hi & top_bit) == 0) [[unlikely]]
        return pack(sign, 0, hi);
    return round_pack(sign, a.exponent + static_cast<int>(carry), hi, lo, fault);
}

// sign * (|x| - |y|); an exact zero is +0. A 128-bit subtraction of the
// aligned significands, then normalise_round_pack. When the scales differ by
// at most one the aligned value is exact and so is any cancellation;
// otherwise at most one leading bit cancels and the jammed bit stays far
// below the rounding position.
Ext80 sub_magnitudes(Ext80 x, Ext80 y, bool sign, Fault& fault) {
    const Aligned a = align(x, y, true);
    sign = sign != a.swapped;
    // Below a quarter of an ulp of the larger (the ulp below a power of two
    // is half as large): the difference rounds to it.
    if (a.distance >= 66) return pack(sign, a.big_field, a.big);
    const std::uint64_t lo = 0 - a.small.lo;
    const std::uint64_t hi = a.big - a.small.hi - (a.small.lo != 0 ? 1u : 0u);
    if ((hi | lo) == 0) return pack(false, 0, 0);
    return normalise_round_pack(sign, a.exponent, hi, lo, fault);
}

}  // namespace

// The value of a signed 64-bit integer, exactly; +0 for 0. One clz and a
// shift. Checked against fild on extremes and random words.
Ext80 from_int64(std::int64_t v) {
    const bool negative = v < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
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
    const wide::U128 p = wide::mul(a.significand, b.significand);
    // The product lies in [2^126, 2^128): one bit of normalisation at most.
    const std::uint64_t shift = ~p.hi >> 63;
    const std::uint64_t hi = (p.hi << shift) | ((p.lo >> 63) & shift);
    return round_pack(sign, a.exponent + b.exponent - bias + 1 - static_cast<int>(shift), hi, p.lo << shift,
                      fault);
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
    const bool below = a.significand < b.significand;
    const wide::QuotientRemainder qr =
        wide::div(below ? a.significand : a.significand >> 1, below ? 0 : a.significand << 63, b.significand);
    const int exponent = a.exponent - b.exponent + bias - (below ? 1 : 0);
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
    if (e >= 63) return v;                // no fraction bits
    if (e < -1) return pack(sign, 0, 0);  // below one half, subnormals and zeros included
    if (e == -1) {                        // [0.5, 1): one exactly when above one half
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
