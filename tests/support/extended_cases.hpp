// The cases of the working-value operations: what one case holds and what
// an implementation gives for it, the case counts and seeds, and the
// generators of operands that aim at the hard cases of each operation. The
// table of operations (working_operations.hpp) names one generator per
// operation; the tests and the benchmark share both.
//
// EXTENDED_CASES sets the cases per operation (default 10^6), EXTENDED_SEED
// the generator seed.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "common/numbers/extended/ext80.hpp"
#include "common/numbers/extended/soft.hpp"

namespace extended_cases {

using u128 = unsigned __int128;

constexpr int bias = 16383;
constexpr std::uint64_t top = 0x8000000000000000u;

// Fast enough for the sanitizers build too (about a second per test there).
constexpr long default_cases = 1000000;

inline long cases_per_operation() {
    const char* text = std::getenv("EXTENDED_CASES");
    return text != nullptr ? std::strtol(text, nullptr, 10) : default_cases;
}

inline std::uint64_t seed_for(std::uint64_t operation) {
    const char* text = std::getenv("EXTENDED_SEED");
    const std::uint64_t base = text != nullptr ? std::strtoull(text, nullptr, 10) : 20261222;
    return base * 0x9E3779B97F4A7C15u + operation;
}

// One case of an operation: the values x and y it reads (y and n unused by
// an operation of one value), or the 64-bit word n (the conversions from
// integers).
struct Case {
    Ext80 x, y;
    std::uint64_t n = 0;
};

// What an implementation gives for a case: the value; the fault (an integral
// conversion out of range is an invalid operation, as the x87 unit reports
// it); an integer (to_int64's, or a comparison's truth: bit 0 for x op y,
// bit 1 for y op x); and, from a reference, the exception flags raised, as
// the x87 status word holds them: 0x01 invalid, 0x04 division by zero, 0x08
// overflow, 0x10 underflow, 0x20 inexact. Two outcomes agree when their
// faults do and, without a fault, their values' bits and integers do; a
// faulting result's value is unspecified.
struct Outcome {
    Ext80 value;
    Fault fault = Fault::none;
    std::int64_t integer = 0;
    std::uint16_t status = 0;
};

inline bool agree(const Outcome& a, const Outcome& b) {
    return a.fault == b.fault &&
           (a.fault != Fault::none || (same_bits(a.value, b.value) && a.integer == b.integer));
}

// ---- Reporting.

// The bits of a value and, for reading, roughly its magnitude.
inline std::string bits(Ext80 v) {
    const int e = (v.sign_exponent & 0x7FFF) == 0 ? 1 : v.sign_exponent & 0x7FFF;
    const double magnitude = std::ldexp(static_cast<double>(v.significand), e - bias - 63);
    char text[80];
    std::snprintf(text, sizeof text, "%04x:%016llx (%s%.17g)", v.sign_exponent,
                  static_cast<unsigned long long>(v.significand), (v.sign_exponent >> 15) != 0 ? "-" : "",
                  magnitude);
    return text;
}

inline const char* fault_name(Fault f) {
    switch (f) {
    case Fault::none: return "none";
    case Fault::division_by_zero: return "division by zero";
    case Fault::overflow: return "overflow";
    case Fault::invalid: return "invalid";
    }
    return "?";
}

inline std::string describe(const Case& c) {
    return bits(c.x) + " , " + bits(c.y) + " , n " + std::to_string(c.n);
}

inline std::string describe(const Outcome& o) {
    return bits(o.value) + " fault " + fault_name(o.fault) + " integer " + std::to_string(o.integer);
}

// Whether an exact integer lies halfway between two integers of 64
// significant bits: its bits beyond the 64th are one and then zeros.
inline bool halfway(u128 exact) {
    const auto hi = static_cast<std::uint64_t>(exact >> 64), lo = static_cast<std::uint64_t>(exact);
    const int length = hi != 0 ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(lo);
    if (length <= 64) return false;
    const u128 tail = exact & ((u128{1} << (length - 64)) - 1);
    return tail == u128{1} << (length - 65);
}

// The exact sum or difference of the significands, aligned, is halfway
// (the case that ties-to-even decides), for exponents less than 64 apart.
inline bool sum_halfway(Ext80 a, Ext80 b, bool subtract) {
    if (a.significand == 0 || b.significand == 0) return false;
    int ea = std::max(a.sign_exponent & 0x7FFF, 1), eb = std::max(b.sign_exponent & 0x7FFF, 1);
    u128 sa = a.significand, sb = b.significand;
    if (ea < eb) {
        std::swap(ea, eb);
        std::swap(sa, sb);
    }
    if (ea - eb > 63) return false;
    sa <<= ea - eb;
    const bool opposite = ((a.sign_exponent ^ b.sign_exponent) >> 15 != 0) != subtract;
    return halfway(opposite ? (sa > sb ? sa - sb : sb - sa) : sa + sb);
}

inline bool product_halfway(Ext80 a, Ext80 b) {
    return halfway(static_cast<u128>(a.significand) * b.significand);
}

// The quotient of the significands lies within a few units of the 65th bit
// of halfway (exact halfway quotients of normal values cannot occur).
inline bool quotient_near_halfway(Ext80 a, Ext80 b) {
    if (a.significand == 0 || b.significand == 0) return false;
    const int sa = std::countl_zero(a.significand), sb = std::countl_zero(b.significand);
    const u128 x = static_cast<u128>(a.significand << sa) << 64, y = b.significand << sb;
    const u128 n = x / y >> 64 != 0 ? x >> 1 : x;
    const u128 r = n % y;
    const u128 distance = 2 * r > y ? 2 * r - y : y - 2 * r;
    return distance <= 8;
}

// ---- Operand generation.

inline Ext80 make(bool negative, int exponent, std::uint64_t significand) {
    return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | exponent)};
}

inline int exponent_of(Ext80 v) { return v.sign_exponent & 0x7FFF; }

// A canonical value of the given sign from any exponent and significand:
// exponents at or below 0 become subnormals (or zero), beyond the top the
// largest finite value; the integer bit is set for normals.
inline Ext80 canonical(bool negative, int exponent, std::uint64_t significand) {
    significand |= top;
    if (exponent >= 0x7FFF) return make(negative, 0x7FFE, ~std::uint64_t{0});
    if (exponent >= 1) return make(negative, exponent, significand);
    const int shift = 1 - exponent;
    return make(negative, 0, shift >= 64 ? 0 : significand >> shift);
}

// 10^k for 0 <= k <= 27, exactly: 5^k * 2^k.
inline Ext80 power_of_ten(int k) {
    std::uint64_t five = 1;
    for (int i = 0; i < k; ++i) five *= 5;
    const int s = std::countl_zero(five);
    return make(false, bias + 63 - s + k, five << s);
}

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t word() { return rng_(); }
    // Uniform in 0 .. n - 1.
    std::uint64_t below(std::uint64_t n) { return rng_() % n; }
    bool coin() { return (rng_() & 1) != 0; }
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo) + 1));
    }
    // A word of random bit length 1..64, log-uniform.
    std::uint64_t sized() { return word() >> below(64) | 1; }

    // A 64-bit significand with the integer bit set, in one of several
    // patterns: random, sparse, dense, short (its low bits zero), odd with a
    // chosen number of significant bits, or an extreme.
    std::uint64_t significand() {
        switch (below(8)) {
        case 0: return top | (word() & word() & word());
        case 1: return top | ~(word() & word() & word());
        case 2: return (top | word()) & (~std::uint64_t{0} << below(64));
        case 3: return odd_bits(static_cast<int>(below(64)) + 1);
        case 4: {
            static constexpr std::uint64_t extremes[] = {top, top | 1, ~std::uint64_t{0},
                                                         ~std::uint64_t{0} - 1, 0xC000000000000000u};
            return extremes[below(5)];
        }
        default: return top | word();
        }
    }
    // An odd number of exactly n significant bits, moved up to the integer bit.
    std::uint64_t odd_bits(int n) {
        const std::uint64_t v =
            (n == 64 ? word() : word() & ((std::uint64_t{1} << n) - 1)) | 1 | (std::uint64_t{1} << (n - 1));
        return v << (64 - n);
    }

    // An exponent field for a normal value: anywhere, around 1, around the
    // integers, or near either end.
    int exponent() {
        switch (below(5)) {
        case 0: return static_cast<int>(between(1, 0x7FFE));
        case 1: return static_cast<int>(between(bias - 70, bias + 70));
        case 2: return static_cast<int>(between(0x7FFE - 70, 0x7FFE));
        case 3: return static_cast<int>(between(1, 70));
        default: return static_cast<int>(between(bias - 4, bias + 66));
        }
    }

    // An integer of the programs' kinds: near 2^63 or 2^64 (either sign),
    // a power of ten or a neighbour, a whole number up to 10^18 or 2^63.
    Ext80 integer() {
        Fault ignored = Fault::none;
        switch (below(7)) {
        case 0: {
            const std::uint64_t v = top + static_cast<std::uint64_t>(between(-2000, 2000));
            return coin() ? soft_ext::from_uint64(v) : soft_ext::negate(soft_ext::from_uint64(v));
        }
        case 1: {
            const std::uint64_t v = 0 - static_cast<std::uint64_t>(between(1, 4000));
            return coin() ? soft_ext::from_uint64(v) : soft_ext::negate(soft_ext::from_uint64(v));
        }
        case 2: return make(coin(), bias + 64, top + below(4000));  // 2^64 and the even integers above
        case 3: {
            const Ext80 p = power_of_ten(static_cast<int>(below(28)));
            const Ext80 r =
                make(coin(), exponent_of(p), p.significand + static_cast<std::uint64_t>(between(-3, 3)));
            return (r.significand & top) != 0 ? r : p;
        }
        case 4: return soft_ext::from_int64(between(-1000000000000000000, 1000000000000000000) >> below(60));
        case 5: return soft_ext::from_int64(static_cast<std::int64_t>(word()));
        default: {
            const Ext80 a = soft_ext::from_int64(between(-100, 100));
            return soft_ext::add(a, soft_ext::from_int64(static_cast<std::int64_t>(sized())), ignored);
        }
        }
    }

    // A canonical value of any class: normal (mostly), subnormal, zero, or
    // an integer of the programs' kinds.
    Ext80 value() {
        switch (below(16)) {
        case 0: return make(coin(), 0, 0);
        case 1:
        case 2: return make(coin(), 0, sized() >> 1 | 1);
        case 3:
        case 4:
        case 5: return integer();
        default: return make(coin(), exponent(), significand());
        }
    }

    // A value whose exponent is offset from v's: close (cancellation and
    // carries), around the width of the significand, or anywhere.
    Ext80 near(Ext80 v) {
        static constexpr int offsets[] = {0,  0,   0,   1,   -1,  2,   -2,  3,   -3,  62,   63,   64,  65,
                                          66, 127, 128, 129, -62, -63, -64, -65, -66, -127, -128, -129};
        const int e = (exponent_of(v) == 0 ? 1 : exponent_of(v)) + offsets[below(std::size(offsets))];
        std::uint64_t s = significand();
        if (below(3) == 0) s = v.significand + static_cast<std::uint64_t>(between(-8, 8));
        return canonical(coin(), e, s);
    }

    std::mt19937_64& engine() { return rng_; }

private:
    std::mt19937_64 rng_;
};

// The inverse of an odd w modulo 2^64 (Newton's iteration).
inline std::uint64_t inverse_mod_2_64(std::uint64_t w) {
    std::uint64_t x = w;  // correct to 3 bits
    for (int i = 0; i < 5; ++i) x *= 2 - w * x;
    return x;
}

inline std::uint64_t mul_mod(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
    return static_cast<std::uint64_t>(static_cast<u128>(a) * b % m);
}

inline std::uint64_t pow_mod(std::uint64_t a, int e, std::uint64_t m) {
    std::uint64_t r = 1 % m;
    for (; e > 0; e >>= 1, a = mul_mod(a, a, m))
        if ((e & 1) != 0) r = mul_mod(r, a, m);
    return r;
}

// An exponent for the second operand of x so that x op y lands near the
// result exponent `target` (mul adds exponents, div subtracts them).
inline int partner_exponent(Generator& g, int x_exponent, bool for_div) {
    static constexpr int targets[] = {0x7FFE, 0x7FFE, 0x7FFF, 0x7FFD, 1, 0, -1, 2};
    int target = targets[g.below(std::size(targets))];
    if (g.below(3) == 0) target = static_cast<int>(g.between(-70, 3));
    if (g.below(8) == 0) target = static_cast<int>(g.between(-200, -60));
    return for_div ? x_exponent + bias - target : target - x_exponent + bias;
}

// Product operands: independent values; odd significands whose bit counts
// add up to 64..66, so that the exact product has a half-ulp tail or sits
// next to one; significands chosen so that the product's low word is a tie
// pattern; and exponents that put the product at either end of the range.
inline std::pair<Ext80, Ext80> product_operands(Generator& g) {
    switch (g.below(6)) {
    case 0: {
        const int n = static_cast<int>(g.between(1, 64));
        const int m = std::min(64, static_cast<int>(g.between(64, 66)) - n);
        const std::uint64_t b = m >= 1 ? g.odd_bits(m) : top;
        return {make(g.coin(), g.exponent(), g.odd_bits(n)), canonical(g.coin(), g.exponent(), b)};
    }
    case 1: {
        static constexpr std::uint64_t lows[] = {
            top, top - 1, top + 1,           top >> 1,      (top >> 1) + 1, (top >> 1) - 1,
            0,   1,       ~std::uint64_t{0}, 3 * (top >> 1)};
        const std::uint64_t b = g.significand() | 1;
        const std::uint64_t a = lows[g.below(std::size(lows))] * inverse_mod_2_64(b) | top;
        const Ext80 x = make(g.coin(), g.exponent(), a);
        return {x, g.below(3) == 0 ? canonical(g.coin(), partner_exponent(g, exponent_of(x), false), b)
                                   : make(g.coin(), g.exponent(), b)};
    }
    case 2: {
        const Ext80 x = make(g.coin(), g.exponent(), g.significand());
        return {x, canonical(g.coin(), partner_exponent(g, exponent_of(x), false), g.significand())};
    }
    case 3: return {g.integer(), g.integer()};
    default: return {g.value(), g.value()};
    }
}

// Quotient operands: independent values; dividends chosen modulo the
// divisor so that the remainder sits at, just below or just above half the
// divisor (the rounding bit and the sticky bits in each pattern); results
// at either end of the range, subnormal ties by divisors of few bits; and
// the programs' quotients: whole numbers up to 2^63 by moduli up to 10^18,
// 64-bit-rounded products by a modulus, halves, and divisions by 10^6, 10^9.
inline std::pair<Ext80, Ext80> quotient_operands(Generator& g) {
    switch (g.below(10)) {
    case 0: {
        // The quotient of significands a < b is a * 2^64 / b: pick the remainder r and solve for a.
        const std::uint64_t b = (3 * (top >> 1)) | g.word() | 1;
        const std::uint64_t half = b >> 1;
        const std::uint64_t r =
            half + static_cast<std::uint64_t>(g.between(-2, 3)) - (g.coin() ? 0 : g.below(8));
        const std::uint64_t a = mul_mod(r % b, pow_mod((b + 1) / 2, 64, b), b);
        if ((a & top) == 0) return {g.value(), g.value()};
        const Ext80 x = make(g.coin(), g.exponent(), a);
        return {x, g.below(3) == 0 ? canonical(g.coin(), partner_exponent(g, exponent_of(x), true), b)
                                   : make(g.coin(), g.exponent(), b)};
    }
    case 1: {
        const Ext80 x = make(g.coin(), g.exponent(), g.significand());
        return {x, canonical(g.coin(), partner_exponent(g, exponent_of(x), true), g.significand())};
    }
    case 2: {
        // Subnormal quotients by divisors of few bits: ties at the subnormal precision.
        const Ext80 x =
            g.coin() ? make(g.coin(), g.between(1, 80), g.significand()) : make(g.coin(), 0, g.sized() >> 1);
        const int e = static_cast<int>(g.between(bias - 2, bias + 70));
        return {x, make(g.coin(), e, g.odd_bits(static_cast<int>(g.between(1, 4))))};
    }
    case 3: {
        const std::int64_t n = static_cast<std::int64_t>(g.word()) >> g.below(64);
        const std::int64_t d = static_cast<std::int64_t>(g.below(1000000000000000000) >> g.below(60)) + 1;
        return {g.below(50) == 0 ? make(g.coin(), bias + 63, top) : soft_ext::from_int64(n),
                soft_ext::from_int64(d)};
    }
    case 4: {
        const std::int64_t m = static_cast<std::int64_t>(g.below(1000000000000000000) >> g.below(60)) + 1;
        const std::int64_t a = static_cast<std::int64_t>(g.below(static_cast<std::uint64_t>(m)));
        const std::int64_t b = static_cast<std::int64_t>(g.below(static_cast<std::uint64_t>(m)));
        Fault ignored = Fault::none;
        const Ext80 p =
            soft_ext::mul(soft_ext::from_int64(g.coin() ? a : -a), soft_ext::from_int64(b), ignored);
        return {p, soft_ext::from_int64(m)};
    }
    case 5: return {soft_ext::from_int64(static_cast<std::int64_t>(g.word())), soft_ext::from_int64(2)};
    case 6:
        return {soft_ext::from_int64(static_cast<std::int64_t>(g.word()) >> g.below(64)),
                power_of_ten(g.coin() ? 6 : 9)};
    case 7: return {g.integer(), g.integer()};
    default: return {g.value(), g.value()};
    }
}

// Sum operands: independent values, or a second value close to the first
// in exponent (cancellations, carries, alignment across the significand).
inline std::pair<Ext80, Ext80> sum_operands(Generator& g) {
    switch (g.below(4)) {
    case 0: return {g.value(), g.value()};
    case 1: return {g.integer(), g.integer()};
    default: {
        const Ext80 x = g.value();
        return g.coin() ? std::pair{x, g.near(x)} : std::pair{g.near(x), x};
    }
    }
}

// Values to compare, round and convert: any class, whole numbers, halves
// and their neighbours, and values around the 64-bit integer range.
inline Ext80 rounding_operand(Generator& g) {
    switch (g.below(6)) {
    case 0: return g.value();
    case 1: return g.integer();
    case 2: {
        // k + 1/2, exactly, and its neighbours.
        const std::uint64_t k = g.word() >> g.below(64) >> 1;
        const u128 twice = (static_cast<u128>(k) << 1) | 1;
        const int length =
            128 - (twice >> 64 != 0 ? std::countl_zero(static_cast<std::uint64_t>(twice >> 64))
                                    : 64 + std::countl_zero(static_cast<std::uint64_t>(twice)));
        const std::uint64_t s = static_cast<std::uint64_t>(twice << (128 - length) >> 64);
        const std::uint64_t neighbour =
            s + static_cast<std::uint64_t>(g.below(3) == 0 ? g.between(-1, 1) : 0);
        return make(g.coin(), bias + length - 2, (neighbour & top) != 0 ? neighbour : s);
    }
    case 3: return make(g.coin(), static_cast<int>(g.between(bias + 61, bias + 64)), g.significand());
    default: return make(g.coin(), static_cast<int>(g.between(bias - 3, bias + 64)), g.significand());
    }
}

// ---- One generator per kind of operation, as the table names them.

inline Case sum_case(Generator& g) {
    const auto [x, y] = sum_operands(g);
    return {x, y};
}

inline Case product_case(Generator& g) {
    const auto [x, y] = product_operands(g);
    return {x, y};
}

inline Case quotient_case(Generator& g) {
    const auto [x, y] = quotient_operands(g);
    return {x, y};
}

inline Case rounding_case(Generator& g) { return {rounding_operand(g), {}}; }

// Pairs to compare: independent values, a value and one near it, a value
// and itself, or its negation (opposite signs, zeros of both signs), in
// either order.
inline Case comparison_case(Generator& g) {
    Ext80 a = g.value(), b = g.value();
    switch (g.below(4)) {
    case 0: b = g.near(a); break;
    case 1: b = a; break;
    case 2: b = soft_ext::negate(a); break;
    default: break;
    }
    if (g.coin()) std::swap(a, b);
    return {a, b};
}

// Words to convert (every bit length, and around 0, 2^63 and 2^64), and a
// value of any class to negate.
inline Case conversion_case(Generator& g) {
    std::uint64_t w = g.sized();
    switch (g.below(4)) {
    case 0: w = top + static_cast<std::uint64_t>(g.between(-3, 3)); break;
    case 1: w = 0 - static_cast<std::uint64_t>(g.between(0, 3)); break;
    case 2: w = static_cast<std::uint64_t>(g.between(-3, 3)); break;
    default: break;
    }
    return {g.value(), {}, w};
}

// The ties each arithmetic operation is counted on (see Tally::halfway).
inline bool sum_tie(const Case& c) { return sum_halfway(c.x, c.y, false); }
inline bool difference_tie(const Case& c) { return sum_halfway(c.x, c.y, true); }
inline bool product_tie(const Case& c) { return product_halfway(c.x, c.y); }
inline bool quotient_tie(const Case& c) { return quotient_near_halfway(c.x, c.y); }

}  // namespace extended_cases
