// The x87 columns of the table of working-value operations. x87_column, the
// reference: each operation as one x87 instruction on the Ext80's own bytes
// (its layout is the x87 memory format, so fldt and fstpt take it directly),
// with the status word telling which fault arose and which flags were
// raised. x87_backend_column: the x87 backend of the programs (x87.hpp),
// row by row. The caller sets the programs' control word first
// (X87ControlWord: 64-bit precision, round to nearest, all exceptions
// masked). x86 only.
#pragma once

#if !defined(__x86_64__) && !defined(__i386__)
#error "the x87 references need an x86 target"
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/numbers/extended/ext80.hpp"
#include "common/numbers/extended/x87.hpp"
#include "tests/support/extended_cases.hpp"
#include "tests/support/working_operations.hpp"

namespace extended_cases {

// Precision control 64 bits, round to nearest, all exceptions masked.
inline constexpr std::uint16_t x87_control_word = 0x037F;

inline Fault x87_fault(std::uint16_t status) {
    if ((status & 0x01) != 0) return Fault::invalid;
    if ((status & 0x04) != 0) return Fault::division_by_zero;
    if ((status & 0x08) != 0) return Fault::overflow;
    return Fault::none;
}

inline long double as_long_double(Ext80 v) {
    long double r = 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
    std::memcpy(bytes, &v.significand, 8);
    std::memcpy(bytes + 8, &v.sign_exponent, 2);
    return r;
}

inline Ext80 as_ext80(long double v) {
    Ext80 r;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&v);
    std::memcpy(&r.significand, bytes, 8);
    std::memcpy(&r.sign_exponent, bytes + 8, 2);
    return r;
}

namespace on_x87 {

// st(0) = x op st(1) = y, so these are x + y, x - y, x * y and x / y.
#define X87_BINARY(name, instruction)                                              \
    inline Outcome name(const Case& c) {                                           \
        Outcome o;                                                                 \
        std::uint16_t status;                                                      \
        asm volatile("fnclex\n\tfldt %[b]\n\tfldt %[a]\n\t" instruction            \
                     " %%st(1), %%st\n\tfstpt %[r]\n\tfstp %%st(0)\n\tfnstsw %[s]" \
                     : [r] "=m"(o.value), [s] "=m"(status)                         \
                     : [a] "m"(c.x), [b] "m"(c.y));                                \
        o.fault = x87_fault(status);                                               \
        o.status = status;                                                         \
        return o;                                                                  \
    }
X87_BINARY(add, "fadd")
X87_BINARY(sub, "fsub")
X87_BINARY(mul, "fmul")
X87_BINARY(div, "fdiv")
#undef X87_BINARY

inline Outcome round(const Case& c) {
    Outcome o;
    asm volatile("fldt %[a]\n\tfrndint\n\tfstpt %[r]" : [r] "=m"(o.value) : [a] "m"(c.x));
    return o;
}

// x - trunc(x), exactly, by the subtraction itself.
inline Outcome fraction(const Case& c) { return sub({c.x, as_ext80(std::trunc(as_long_double(c.x)))}); }

inline Outcome negate(const Case& c) {
    Outcome o;
    asm volatile("fldt %[a]\n\tfchs\n\tfstpt %[r]" : [r] "=m"(o.value) : [a] "m"(c.x));
    return o;
}

inline Outcome from_int64(const Case& c) {
    Outcome o;
    asm volatile("fildll %[v]\n\tfstpt %[r]" : [r] "=m"(o.value) : [v] "m"(c.n));
    return o;
}

inline Outcome from_uint64(const Case& c) {
    Outcome o;
    o.value = as_ext80(static_cast<long double>(c.n));
    return o;
}

// fistp: an invalid operation outside the 64-bit range.
inline Outcome to_int64(const Case& c) {
    Outcome o;
    std::uint16_t status;
    asm volatile("fnclex\n\tfldt %[a]\n\tfistpll %[r]\n\tfnstsw %[s]"
                 : [r] "=m"(o.integer), [s] "=m"(status)
                 : [a] "m"(c.x));
    if ((status & 0x01) != 0) o.fault = Fault::invalid;
    return o;
}

// The comparisons of long double, which are fucomi: x op y in bit 0, y op x in bit 1.
inline Outcome equal(const Case& c) {
    const long double x = as_long_double(c.x), y = as_long_double(c.y);
    Outcome o;
    o.integer = static_cast<std::int64_t>(x == y) | static_cast<std::int64_t>(y == x) << 1;
    return o;
}

inline Outcome less(const Case& c) {
    const long double x = as_long_double(c.x), y = as_long_double(c.y);
    Outcome o;
    o.integer = static_cast<std::int64_t>(x < y) | static_cast<std::int64_t>(y < x) << 1;
    return o;
}

}  // namespace on_x87

#define WORKING_VALUE_X87(name, seed, shape, cases, tie, coverage, x87, mpfr) x87,
inline constexpr Implementation x87_column[] = {WORKING_VALUE_OPERATIONS(WORKING_VALUE_X87)};
#undef WORKING_VALUE_X87

#define WORKING_VALUE_X87_BACKEND(name, seed, shape, ...) on_backend::shape<x87_ext::name>,
inline constexpr Implementation x87_backend_column[] = {WORKING_VALUE_OPERATIONS(WORKING_VALUE_X87_BACKEND)};
#undef WORKING_VALUE_X87_BACKEND

// Sets the programs' control word, and the previous one back when it ends.
class X87ControlWord {
public:
    X87ControlWord() {
        asm volatile("fnstcw %0" : "=m"(saved_));
        asm volatile("fldcw %0" : : "m"(x87_control_word));
    }
    ~X87ControlWord() { asm volatile("fldcw %0" : : "m"(saved_)); }
    X87ControlWord(const X87ControlWord&) = delete;
    X87ControlWord& operator=(const X87ControlWord&) = delete;

private:
    std::uint16_t saved_ = 0;
};

}  // namespace extended_cases
