// The 80-bit extended format of working values, as plain bits, and the
// operations every backend provides on it.
//
// A value is 1 sign bit, a 15-bit exponent biased by 16383 and a 64-bit
// significand whose top bit is the explicit integer bit: the layout of the
// x87 extended type. Only finite canonical values occur: normals (integer bit
// set, exponent 1..32766), subnormals (exponent 0, integer bit clear) and
// zeros of either sign. Infinities and NaNs never do: an operation whose
// result would be one reports a fault instead.
//
// Each backend (x87.hpp, soft.hpp) offers the same functions in its own
// namespace, with the same results bit for bit:
//
//   Ext80 from_int64(std::int64_t);      exact
//   Ext80 from_uint64(std::uint64_t);    exact
//   Ext80 add(Ext80, Ext80, Fault&);     correctly rounded to nearest,
//   Ext80 sub(Ext80, Ext80, Fault&);     ties to even, 64-bit significand,
//   Ext80 mul(Ext80, Ext80, Fault&);     subnormal results rounded once at
//   Ext80 div(Ext80, Ext80, Fault&);     their own precision
//   Ext80 negate(Ext80);                 flips the sign, zeros included
//   bool equal(Ext80, Ext80);            exact; +0 equals -0
//   bool less(Ext80, Ext80);             exact; -0 is not less than +0
//   Ext80 fractional_part(Ext80);        v - trunc(v), computed exactly
//
// and two meant for test code only, which no program calls: the reference
// that the store's own rounding (work.hpp's nearest_integer) is held against,
// checked themselves, backend against backend, like the rest:
//
//   Ext80 round_to_integral(Ext80);      nearest integer, ties to even
//   bool to_int64(Ext80, std::int64_t&); an integral value within the
//                                        64-bit range; false outside it
//
// Faults: an arithmetic operation leaves `fault` untouched on success and
// sets it when its rounded result is beyond the largest finite value
// (overflow), when a nonzero value is divided by zero (division_by_zero), or
// for zero divided by zero (invalid). The result is then unspecified.
// Underflow and inexact results are not faults.
#pragma once

#include <cstdint>

struct Ext80 {
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;  // bit 15 the sign, bits 14..0 the biased exponent

    friend constexpr bool same_bits(Ext80 x, Ext80 y) {
        return x.significand == y.significand && x.sign_exponent == y.sign_exponent;
    }
};

// The run-time error code of each fault.
enum class Fault : std::uint8_t { none = 0, division_by_zero = 200, overflow = 205, invalid = 207 };
