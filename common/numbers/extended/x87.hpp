// The operations on 80-bit extended values (ext80.hpp) on the x87 unit, whose
// native format they are: each loads its operands from the 10 bytes of an
// Ext80, does one instruction under the control word that set_control_word
// establishes (64-bit precision, round to nearest, all exceptions masked) and
// stores the result back. Only for x86 targets whose long double is that
// format; the build enables this backend only there.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "common/numbers/extended/ext80.hpp"

#if !defined(__i386__) && !defined(__x86_64__)
#error "the x87 backend needs an x86 target"
#endif
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384, "the x87 backend needs the 80-bit long double");

namespace x87_ext {

// The x87 control word: all exceptions masked (0x3F), precision control
// 64-bit significand (0x300), rounding to nearest (0x000).
inline void set_control_word() {
    std::uint16_t cw = 0x037F;
    asm volatile("fldcw %0" : : "m"(cw));
}

inline long double native(Ext80 x) {
    long double v = 0;
    std::memcpy(&v, &x.significand, sizeof x.significand);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + sizeof x.significand, &x.sign_exponent,
                sizeof x.sign_exponent);
    return v;
}

inline Ext80 bits(long double v) {
    Ext80 x;
    std::memcpy(&x.significand, &v, sizeof x.significand);
    std::memcpy(&x.sign_exponent, reinterpret_cast<const unsigned char*>(&v) + sizeof x.significand,
                sizeof x.sign_exponent);
    return x;
}

// The operands are finite, so only an overflow gives an infinity.
inline Ext80 checked(long double r, Fault& fault) {
    if (!(__builtin_fabsl(r) <= LDBL_MAX)) fault = Fault::overflow;
    return bits(r);
}

inline Ext80 from_int64(std::int64_t v) { return bits(static_cast<long double>(v)); }
inline Ext80 from_uint64(std::uint64_t v) { return bits(static_cast<long double>(v)); }
inline Ext80 add(Ext80 x, Ext80 y, Fault& fault) { return checked(native(x) + native(y), fault); }
inline Ext80 sub(Ext80 x, Ext80 y, Fault& fault) { return checked(native(x) - native(y), fault); }
inline Ext80 mul(Ext80 x, Ext80 y, Fault& fault) { return checked(native(x) * native(y), fault); }
inline Ext80 div(Ext80 x, Ext80 y, Fault& fault) {
    long double d = native(y);
    if (d == 0) {
        fault = native(x) == 0 ? Fault::invalid : Fault::division_by_zero;
        return Ext80{};
    }
    return checked(native(x) / d, fault);
}
inline Ext80 negate(Ext80 v) {
    return {v.significand, static_cast<std::uint16_t>(v.sign_exponent ^ 0x8000u)};
}
inline bool equal(Ext80 x, Ext80 y) { return native(x) == native(y); }
inline bool less(Ext80 x, Ext80 y) { return native(x) < native(y); }

// For test code only (see ext80.hpp), as is to_int64 below.
// frndint under round-to-nearest: the nearest integer, ties to even. (A C
// cast truncates, and nearbyintl would depend on the library's view of the
// rounding mode.)
inline Ext80 round_to_integral(Ext80 v) {
    long double r;
    asm("frndint" : "=t"(r) : "0"(native(v)));
    return bits(r);
}

inline Ext80 fractional_part(Ext80 v) {
    long double x = native(v);
    return bits(x - __builtin_truncl(x));
}

// For test code only: fistp of an integral value, false outside the range.
inline bool to_int64(Ext80 v, std::int64_t& out) {
    long double x = native(v);
    if (!(x >= -0x1p63L && x < 0x1p63L) || x != __builtin_truncl(x)) return false;
    std::int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
    out = r;
    return true;
}

}  // namespace x87_ext
