// The operations on 80-bit extended values (ext80.hpp) in portable software:
// 64-bit integer arithmetic only, with the double-width steps of wide.hpp.
// Every result, rounding and fault is the one the x87 unit gives with 64-bit
// precision, round-to-nearest and all exceptions masked; tests/extended_test
// holds each operation against the hardware on millions of generated cases.
#pragma once

#include <cstdint>

#include "common/numbers/extended/ext80.hpp"

namespace soft_ext {

Ext80 from_int64(std::int64_t v);
Ext80 from_uint64(std::uint64_t v);
Ext80 add(Ext80 x, Ext80 y, Fault& fault);
Ext80 sub(Ext80 x, Ext80 y, Fault& fault);
Ext80 mul(Ext80 x, Ext80 y, Fault& fault);
Ext80 div(Ext80 x, Ext80 y, Fault& fault);
Ext80 fractional_part(Ext80 v);
// For test code only (see ext80.hpp).
Ext80 round_to_integral(Ext80 v);
bool to_int64(Ext80 v, std::int64_t& out);

// Flips the sign, zeros included. One xor; checked against fchs.
inline Ext80 negate(Ext80 v) {
    return {v.significand, static_cast<std::uint16_t>(v.sign_exponent ^ 0x8000u)};
}

// x == y exactly, +0 equal to -0. Canonical values have one encoding each, so
// equal bits or two zeros; a few compares. Checked against fucomi.
inline bool equal(Ext80 x, Ext80 y) { return (x.significand == 0 && y.significand == 0) || same_bits(x, y); }

// x < y exactly, -0 not below +0. For canonical values the exponent field and
// then the significand order the magnitudes (subnormals have exponent field 0
// and the integer bit clear), so this is one sign test and a two-word compare.
// Checked against fucomi.
inline bool less(Ext80 x, Ext80 y) {
    const bool x_negative = (x.sign_exponent >> 15) != 0, y_negative = (y.sign_exponent >> 15) != 0;
    const std::uint16_t xe = x.sign_exponent & 0x7FFFu, ye = y.sign_exponent & 0x7FFFu;
    const bool magnitude_less = xe < ye || (xe == ye && x.significand < y.significand);
    const bool magnitude_greater = xe > ye || (xe == ye && x.significand > y.significand);
    if (x_negative != y_negative) {
        // Opposite signs: below exactly when x is the negative one, unless both are zeros.
        return x_negative && (x.significand != 0 || y.significand != 0);
    }
    return x_negative ? magnitude_greater : magnitude_less;
}

}  // namespace soft_ext
