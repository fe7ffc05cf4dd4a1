// The software extended backend against the x87 unit, operation by
// operation: every result's bits and every fault, on generated operands that
// aim at the hard cases (ties and their neighbours, cancellation, the ends of
// the exponent range, subnormals, signed zeros) and at the values the
// programs form (integers near 2^63 and 2^64, powers of ten, quotients of
// whole numbers, the digit accumulations of number reading). Also the
// portable double-width arithmetic against the compiler's 128-bit type.
//
// EXTENDED_CASES sets the cases per operation (default 10^6), EXTENDED_SEED
// the generator seed; scripts/extended-campaign.sh runs long campaigns.
#if defined(__x86_64__) || defined(__i386__)

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <iterator>
#include <string>
#include <utility>

#include "common/extended/soft.hpp"
#include "common/extended/wide.hpp"

namespace {

using u128 = unsigned __int128;

constexpr int bias = 16383;
constexpr std::uint64_t top = 0x8000000000000000u;

// Fast enough for the sanitizers build too (about a second per test there).
constexpr long default_cases = 1000000;

long cases_per_operation() {
    const char* text = std::getenv("EXTENDED_CASES");
    return text != nullptr ? std::strtol(text, nullptr, 10) : default_cases;
}

std::uint64_t seed_for(std::uint64_t operation) {
    const char* text = std::getenv("EXTENDED_SEED");
    const std::uint64_t base = text != nullptr ? std::strtoull(text, nullptr, 10) : 20261222;
    return base * 0x9E3779B97F4A7C15u + operation;
}

// ---- The hardware reference: one x87 instruction per operation, under the
// programs' settings, with the status word telling which fault arose. Ext80's
// layout is the x87 memory format, so fldt and fstpt take it directly.

struct Outcome {
    Ext80 value;
    Fault fault = Fault::none;
    std::uint16_t status = 0;  // the exception flags the instruction raised
};

Fault fault_of(std::uint16_t status) {
    if ((status & 0x01) != 0) return Fault::invalid;
    if ((status & 0x04) != 0) return Fault::division_by_zero;
    if ((status & 0x08) != 0) return Fault::overflow;
    return Fault::none;
}

// Precision control 64 bits, round to nearest, all exceptions masked; the
// previous control word is restored afterwards.
class Extended : public ::testing::Test {
protected:
    void SetUp() override {
        asm volatile("fnstcw %0" : "=m"(saved_));
        const std::uint16_t cw = 0x037F;
        asm volatile("fldcw %0" : : "m"(cw));
    }
    void TearDown() override { asm volatile("fldcw %0" : : "m"(saved_)); }

private:
    std::uint16_t saved_ = 0;
};

#define X87_BINARY(name, instruction)                                                          \
    [[gnu::noinline]] Outcome name(Ext80 a, Ext80 b) {                                         \
        Outcome o;                                                                             \
        std::uint16_t status;                                                                  \
        asm volatile("fnclex\n\tfldt %[b]\n\tfldt %[a]\n\t" instruction                        \
                     " %%st(1), %%st\n\tfstpt %[r]\n\tfstp %%st(0)\n\tfnstsw %[s]"             \
                     : [r] "=m"(o.value), [s] "=m"(status)                                     \
                     : [a] "m"(a), [b] "m"(b));                                                \
        o.fault = fault_of(status);                                                            \
        o.status = status;                                                                     \
        return o;                                                                              \
    }
// st(0) = a op st(1) = b, so these are a + b, a - b, a * b and a / b.
X87_BINARY(x87_add, "fadd")
X87_BINARY(x87_sub, "fsub")
X87_BINARY(x87_mul, "fmul")
X87_BINARY(x87_div, "fdiv")
#undef X87_BINARY

[[gnu::noinline]] Ext80 x87_round(Ext80 a) {
    Ext80 r;
    asm volatile("fldt %[a]\n\tfrndint\n\tfstpt %[r]" : [r] "=m"(r) : [a] "m"(a));
    return r;
}

[[gnu::noinline]] Ext80 x87_negate(Ext80 a) {
    Ext80 r;
    asm volatile("fldt %[a]\n\tfchs\n\tfstpt %[r]" : [r] "=m"(r) : [a] "m"(a));
    return r;
}

[[gnu::noinline]] Ext80 x87_from_int64(std::int64_t v) {
    Ext80 r;
    asm volatile("fildll %[v]\n\tfstpt %[r]" : [r] "=m"(r) : [v] "m"(v));
    return r;
}

// fistp: false when it reports an invalid operation (outside the 64-bit range).
[[gnu::noinline]] bool x87_to_int64(Ext80 a, std::int64_t& out) {
    std::uint16_t status;
    asm volatile("fnclex\n\tfldt %[a]\n\tfistpll %[r]\n\tfnstsw %[s]"
                 : [r] "=m"(out), [s] "=m"(status)
                 : [a] "m"(a));
    return (status & 0x01) == 0;
}

long double as_long_double(Ext80 v) {
    long double r = 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
    std::memcpy(bytes, &v.significand, 8);
    std::memcpy(bytes + 8, &v.sign_exponent, 2);
    return r;
}

Ext80 as_ext80(long double v) {
    Ext80 r;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&v);
    std::memcpy(&r.significand, bytes, 8);
    std::memcpy(&r.sign_exponent, bytes + 8, 2);
    return r;
}

// ---- Reporting.

std::string bits(Ext80 v) {
    char text[80];
    std::snprintf(text, sizeof text, "%04x:%016llx (%.21Lg)", v.sign_exponent,
                  static_cast<unsigned long long>(v.significand), as_long_double(v));
    return text;
}

const char* fault_name(Fault f) {
    switch (f) {
    case Fault::none: return "none";
    case Fault::division_by_zero: return "division by zero";
    case Fault::overflow: return "overflow";
    case Fault::invalid: return "invalid";
    }
    return "?";
}

// Counts the cases of one operation and its mismatches, printing the first
// few; for arithmetic also how often the hard regions were reached, so that
// a generator that drifts away from them fails too.
struct Tally {
    const char* operation;
    long cases = 0;
    long mismatches = 0;
    long inexact = 0, tiny = 0, subnormal = 0, zero = 0, overflow = 0, other_fault = 0, halfway = 0;

    void mismatch(const std::string& operands, const std::string& soft, const std::string& hardware) {
        if (++mismatches <= 12) {
            std::printf("%s mismatch: %s\n  soft %s\n  x87  %s\n", operation, operands.c_str(), soft.c_str(),
                        hardware.c_str());
        }
    }
    void classify(const Outcome& h) {
        inexact += (h.status & 0x20) != 0;
        tiny += (h.status & 0x10) != 0;
        overflow += h.fault == Fault::overflow;
        other_fault += h.fault == Fault::invalid || h.fault == Fault::division_by_zero;
        if (h.fault == Fault::none && (h.value.sign_exponent & 0x7FFF) == 0) {
            subnormal += h.value.significand != 0;
            zero += h.value.significand == 0;
        }
    }
    // At least `share` of the cases in each hard region. Sums and
    // differences never underflow: their subnormal results are exact.
    void expect_coverage(double share, bool can_underflow) const {
        const auto least = static_cast<long>(share * static_cast<double>(cases));
        EXPECT_GE(inexact, least) << operation;
        EXPECT_GE(cases - inexact, least) << operation << ": exact results";
        if (can_underflow) {
            EXPECT_GE(tiny, least) << operation << ": underflows";
        }
        EXPECT_GE(subnormal, least) << operation << ": subnormal results";
        EXPECT_GE(zero, least) << operation << ": zero results";
        EXPECT_GE(overflow, least) << operation << ": overflows";
        EXPECT_GE(halfway, least) << operation << ": exact values halfway";
    }
    ~Tally() {
        std::printf("%s: %ld cases, %ld mismatches", operation, cases, mismatches);
        if (inexact != 0) {
            std::printf(" (inexact %ld, underflow %ld, subnormal %ld, zero %ld, overflow %ld, other faults %ld, "
                        "halfway %ld)",
                        inexact, tiny, subnormal, zero, overflow, other_fault, halfway);
        }
        std::printf("\n");
    }
};

// One arithmetic operation on both sides; a faulting result's bits are unspecified.
template <class Soft, class Hard>
Outcome check_binary(Tally& t, Soft soft, Hard hard, Ext80 a, Ext80 b) {
    ++t.cases;
    Fault fault = Fault::none;
    const Ext80 r = soft(a, b, fault);
    const Outcome h = hard(a, b);
    t.classify(h);
    if (fault != h.fault || (fault == Fault::none && !same_bits(r, h.value))) {
        t.mismatch(bits(a) + " , " + bits(b), bits(r) + " fault " + fault_name(fault),
                   bits(h.value) + " fault " + fault_name(h.fault));
    }
    return h;
}

// Whether an exact integer lies halfway between two integers of 64
// significant bits: its bits beyond the 64th are one and then zeros.
bool halfway(u128 exact) {
    const auto hi = static_cast<std::uint64_t>(exact >> 64), lo = static_cast<std::uint64_t>(exact);
    const int length = hi != 0 ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(lo);
    if (length <= 64) return false;
    const u128 tail = exact & ((u128{1} << (length - 64)) - 1);
    return tail == u128{1} << (length - 65);
}

// The exact sum or difference of the significands, aligned, is halfway
// (the case that ties-to-even decides), for exponents less than 64 apart.
bool sum_halfway(Ext80 a, Ext80 b, bool subtract) {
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

bool product_halfway(Ext80 a, Ext80 b) { return halfway(static_cast<u128>(a.significand) * b.significand); }

// The quotient of the significands lies within a few units of the 65th bit
// of halfway (exact halfway quotients of normal values cannot occur).
bool quotient_near_halfway(Ext80 a, Ext80 b) {
    if (a.significand == 0 || b.significand == 0) return false;
    const int sa = std::countl_zero(a.significand), sb = std::countl_zero(b.significand);
    const u128 x = static_cast<u128>(a.significand << sa) << 64, y = b.significand << sb;
    const u128 n = x / y >> 64 != 0 ? x >> 1 : x;
    const u128 r = n % y;
    const u128 distance = 2 * r > y ? 2 * r - y : y - 2 * r;
    return distance <= 8;
}

// ---- Operand generation.

Ext80 make(bool negative, int exponent, std::uint64_t significand) {
    return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | exponent)};
}

int exponent_of(Ext80 v) { return v.sign_exponent & 0x7FFF; }

// A canonical value of the given sign from any exponent and significand:
// exponents at or below 0 become subnormals (or zero), beyond the top the
// largest finite value; the integer bit is set for normals.
Ext80 canonical(bool negative, int exponent, std::uint64_t significand) {
    significand |= top;
    if (exponent >= 0x7FFF) return make(negative, 0x7FFE, ~std::uint64_t{0});
    if (exponent >= 1) return make(negative, exponent, significand);
    const int shift = 1 - exponent;
    return make(negative, 0, shift >= 64 ? 0 : significand >> shift);
}

// 10^k for 0 <= k <= 27, exactly: 5^k * 2^k.
Ext80 power_of_ten(int k) {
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
            static constexpr std::uint64_t extremes[] = {top, top | 1, ~std::uint64_t{0}, ~std::uint64_t{0} - 1,
                                                         0xC000000000000000u};
            return extremes[below(5)];
        }
        default: return top | word();
        }
    }
    // An odd number of exactly n significant bits, moved up to the integer bit.
    std::uint64_t odd_bits(int n) {
        const std::uint64_t v = (n == 64 ? word() : word() & ((std::uint64_t{1} << n) - 1)) | 1 |
                                (std::uint64_t{1} << (n - 1));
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
            const Ext80 r = make(coin(), exponent_of(p), p.significand + static_cast<std::uint64_t>(between(-3, 3)));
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
        static constexpr int offsets[] = {0, 0, 0, 1, -1, 2, -2, 3, -3, 62, 63, 64, 65, 66, 127, 128, 129,
                                          -62, -63, -64, -65, -66, -127, -128, -129};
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
std::uint64_t inverse_mod_2_64(std::uint64_t w) {
    std::uint64_t x = w;  // correct to 3 bits
    for (int i = 0; i < 5; ++i) x *= 2 - w * x;
    return x;
}

std::uint64_t mul_mod(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
    return static_cast<std::uint64_t>(static_cast<u128>(a) * b % m);
}

std::uint64_t pow_mod(std::uint64_t a, int e, std::uint64_t m) {
    std::uint64_t r = 1 % m;
    for (; e > 0; e >>= 1, a = mul_mod(a, a, m))
        if ((e & 1) != 0) r = mul_mod(r, a, m);
    return r;
}

// An exponent for the second operand of x so that x op y lands near the
// result exponent `target` (mul adds exponents, div subtracts them).
int partner_exponent(Generator& g, int x_exponent, bool for_div) {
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
std::pair<Ext80, Ext80> product_operands(Generator& g) {
    switch (g.below(6)) {
    case 0: {
        const int n = static_cast<int>(g.between(1, 64));
        const int m = std::min(64, static_cast<int>(g.between(64, 66)) - n);
        const std::uint64_t b = m >= 1 ? g.odd_bits(m) : top;
        return {make(g.coin(), g.exponent(), g.odd_bits(n)), canonical(g.coin(), g.exponent(), b)};
    }
    case 1: {
        static constexpr std::uint64_t lows[] = {top, top - 1, top + 1, top >> 1, (top >> 1) + 1, (top >> 1) - 1,
                                                 0, 1, ~std::uint64_t{0}, 3 * (top >> 1)};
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
std::pair<Ext80, Ext80> quotient_operands(Generator& g) {
    switch (g.below(10)) {
    case 0: {
        // The quotient of significands a < b is a * 2^64 / b: pick the remainder r and solve for a.
        const std::uint64_t b = (3 * (top >> 1)) | g.word() | 1;
        const std::uint64_t half = b >> 1;
        const std::uint64_t r = half + static_cast<std::uint64_t>(g.between(-2, 3)) - (g.coin() ? 0 : g.below(8));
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
        const Ext80 x = g.coin() ? make(g.coin(), g.between(1, 80), g.significand()) : make(g.coin(), 0, g.sized() >> 1);
        const int e = static_cast<int>(g.between(bias - 2, bias + 70));
        return {x, make(g.coin(), e, g.odd_bits(static_cast<int>(g.between(1, 4))))};
    }
    case 3: {
        const std::int64_t n = static_cast<std::int64_t>(g.word()) >> g.below(64);
        const std::int64_t d = static_cast<std::int64_t>(g.below(1000000000000000000) >> g.below(60)) + 1;
        return {g.below(50) == 0 ? make(g.coin(), bias + 63, top) : soft_ext::from_int64(n), soft_ext::from_int64(d)};
    }
    case 4: {
        const std::int64_t m = static_cast<std::int64_t>(g.below(1000000000000000000) >> g.below(60)) + 1;
        const std::int64_t a = static_cast<std::int64_t>(g.below(static_cast<std::uint64_t>(m)));
        const std::int64_t b = static_cast<std::int64_t>(g.below(static_cast<std::uint64_t>(m)));
        Fault ignored = Fault::none;
        const Ext80 p = soft_ext::mul(soft_ext::from_int64(g.coin() ? a : -a), soft_ext::from_int64(b), ignored);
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
std::pair<Ext80, Ext80> sum_operands(Generator& g) {
    switch (g.below(4)) {
    case 0: return {g.value(), g.value()};
    case 1: return {g.integer(), g.integer()};
    default: {
        const Ext80 x = g.value();
        return g.coin() ? std::pair{x, g.near(x)} : std::pair{g.near(x), x};
    }
    }
}

// The least share of cases in each hard region (see Tally::expect_coverage).
constexpr double coverage_share = 0.005;

TEST_F(Extended, AddMatchesTheHardware) {
    Generator g(seed_for(1));
    Tally t{"add"};
    for (long i = 0; i < cases_per_operation(); ++i) {
        const auto [a, b] = sum_operands(g);
        check_binary(t, soft_ext::add, x87_add, a, b);
        t.halfway += sum_halfway(a, b, false);
    }
    EXPECT_EQ(t.mismatches, 0);
    t.expect_coverage(coverage_share, false);
}

TEST_F(Extended, SubMatchesTheHardware) {
    Generator g(seed_for(2));
    Tally t{"sub"};
    for (long i = 0; i < cases_per_operation(); ++i) {
        const auto [a, b] = sum_operands(g);
        check_binary(t, soft_ext::sub, x87_sub, a, b);
        t.halfway += sum_halfway(a, b, true);
    }
    EXPECT_EQ(t.mismatches, 0);
    t.expect_coverage(coverage_share, false);
}

TEST_F(Extended, MulMatchesTheHardware) {
    Generator g(seed_for(3));
    Tally t{"mul"};
    for (long i = 0; i < cases_per_operation(); ++i) {
        const auto [a, b] = product_operands(g);
        check_binary(t, soft_ext::mul, x87_mul, a, b);
        t.halfway += product_halfway(a, b);
    }
    EXPECT_EQ(t.mismatches, 0);
    t.expect_coverage(coverage_share, true);
}

TEST_F(Extended, DivMatchesTheHardware) {
    Generator g(seed_for(4));
    Tally t{"div"};
    for (long i = 0; i < cases_per_operation(); ++i) {
        const auto [a, b] = quotient_operands(g);
        check_binary(t, soft_ext::div, x87_div, a, b);
        t.halfway += quotient_near_halfway(a, b);
    }
    EXPECT_EQ(t.mismatches, 0);
    t.expect_coverage(coverage_share, true);
}

// Signed zeros and the three faults, each pair named, so that a failure
// here reads at once.
TEST_F(Extended, ZerosAndFaultsMatchTheHardware) {
    const Ext80 pz = make(false, 0, 0), nz = make(true, 0, 0), one = soft_ext::from_int64(1);
    const Ext80 max = make(false, 0x7FFE, ~std::uint64_t{0}), tiny = make(false, 0, 1);
    const Ext80 values[] = {pz, nz, one, soft_ext::negate(one), max, soft_ext::negate(max), tiny,
                            soft_ext::negate(tiny), make(false, 1, top), make(true, 0, top - 1)};
    Tally add{"zeros and ends: add"}, sub{"zeros and ends: sub"}, mul{"zeros and ends: mul"},
        div{"zeros and ends: div"};
    for (const Ext80 a : values) {
        for (const Ext80 b : values) {
            check_binary(add, soft_ext::add, x87_add, a, b);
            check_binary(sub, soft_ext::sub, x87_sub, a, b);
            check_binary(mul, soft_ext::mul, x87_mul, a, b);
            check_binary(div, soft_ext::div, x87_div, a, b);
        }
    }
    EXPECT_EQ(add.mismatches + sub.mismatches + mul.mismatches + div.mismatches, 0);
}

// Number reading's arithmetic: digits accumulated as acc * 10 + digit (up to
// 64 of them, so well beyond 2^64), then scaled by powers of ten up to 10^27
// at a time towards either end of the range. Each step is a case of its
// operation, continued from the hardware's value.
TEST_F(Extended, NumberReadingChainsMatchTheHardware) {
    Generator g(seed_for(5));
    Tally mul{"reading: mul"}, add{"reading: add"}, div{"reading: div"};
    const Ext80 ten = soft_ext::from_int64(10);
    const long chains = cases_per_operation() / 20;
    for (long i = 0; i < chains; ++i) {
        Ext80 acc = soft_ext::from_int64(0);
        const int digits = static_cast<int>(g.between(1, 64));
        for (int k = 0; k < digits; ++k) {
            acc = check_binary(mul, soft_ext::mul, x87_mul, acc, ten).value;
            acc = check_binary(add, soft_ext::add, x87_add, acc, soft_ext::from_int64(g.between(0, 9))).value;
        }
        const bool up = g.coin();
        int left = static_cast<int>(g.coin() ? g.between(0, 60) : g.between(0, 5100));
        while (left > 0) {
            const int step = left > 27 ? 27 : left;
            const Outcome o = up ? check_binary(mul, soft_ext::mul, x87_mul, acc, power_of_ten(step))
                                 : check_binary(div, soft_ext::div, x87_div, acc, power_of_ten(step));
            left -= step;
            if (o.fault != Fault::none || o.value.significand == 0) break;
            acc = o.value;
        }
    }
    EXPECT_EQ(mul.mismatches + add.mismatches + div.mismatches, 0);
}

// Values to compare, round and convert: any class, whole numbers, halves
// and their neighbours, and values around the 64-bit integer range.
Ext80 rounding_operand(Generator& g) {
    switch (g.below(6)) {
    case 0: return g.value();
    case 1: return g.integer();
    case 2: {
        // k + 1/2, exactly, and its neighbours.
        const std::uint64_t k = g.word() >> g.below(64) >> 1;
        const u128 twice = (static_cast<u128>(k) << 1) | 1;
        const int length = 128 - (twice >> 64 != 0 ? std::countl_zero(static_cast<std::uint64_t>(twice >> 64))
                                                   : 64 + std::countl_zero(static_cast<std::uint64_t>(twice)));
        const std::uint64_t s = static_cast<std::uint64_t>(twice << (128 - length) >> 64);
        const std::uint64_t neighbour = s + static_cast<std::uint64_t>(g.below(3) == 0 ? g.between(-1, 1) : 0);
        return make(g.coin(), bias + length - 2, (neighbour & top) != 0 ? neighbour : s);
    }
    case 3: return make(g.coin(), static_cast<int>(g.between(bias + 61, bias + 64)), g.significand());
    default: return make(g.coin(), static_cast<int>(g.between(bias - 3, bias + 64)), g.significand());
    }
}

TEST_F(Extended, RoundingAndFractionsMatchTheHardware) {
    Generator g(seed_for(6));
    Tally round{"round_to_integral"}, fraction{"fractional_part"}, to_int{"to_int64"};
    for (long i = 0; i < cases_per_operation(); ++i) {
        const Ext80 v = rounding_operand(g);

        ++round.cases;
        const Ext80 r = soft_ext::round_to_integral(v), hr = x87_round(v);
        if (!same_bits(r, hr)) round.mismatch(bits(v), bits(r), bits(hr));

        ++fraction.cases;
        const long double lv = as_long_double(v);
        const Ext80 f = soft_ext::fractional_part(v), hf = x87_sub(v, as_ext80(std::trunc(lv))).value;
        if (!same_bits(f, hf)) fraction.mismatch(bits(v), bits(f), bits(hf));

        ++to_int.cases;
        std::int64_t n = 0, hn = 0;
        const bool ok = soft_ext::to_int64(v, n), hok = x87_to_int64(v, hn);
        if (ok != hok || (ok && n != hn)) {
            to_int.mismatch(bits(v), (ok ? "" : "out of range ") + std::to_string(n),
                            (hok ? "" : "out of range ") + std::to_string(hn));
        }
    }
    EXPECT_EQ(round.mismatches + fraction.mismatches + to_int.mismatches, 0);
}

TEST_F(Extended, ComparisonsMatchTheHardware) {
    Generator g(seed_for(7));
    Tally equal{"equal"}, less{"less"};
    for (long i = 0; i < cases_per_operation(); ++i) {
        Ext80 a = g.value(), b = g.value();
        switch (g.below(4)) {
        case 0: b = g.near(a); break;
        case 1: b = a; break;
        case 2: b = soft_ext::negate(a); break;  // opposite signs, zeros of both signs included
        default: break;
        }
        if (g.coin()) std::swap(a, b);
        const long double la = as_long_double(a), lb = as_long_double(b);
        ++equal.cases;
        if (soft_ext::equal(a, b) != (la == lb))
            equal.mismatch(bits(a) + " , " + bits(b), soft_ext::equal(a, b) ? "equal" : "unequal", "");
        ++less.cases;
        if (soft_ext::less(a, b) != (la < lb) || soft_ext::less(b, a) != (lb < la)) {
            less.mismatch(bits(a) + " , " + bits(b), soft_ext::less(a, b) ? "less" : "not less",
                          soft_ext::less(b, a) ? "reversed less" : "reversed not less");
        }
    }
    EXPECT_EQ(equal.mismatches + less.mismatches, 0);
}

TEST_F(Extended, ConversionsAndNegationMatchTheHardware) {
    Generator g(seed_for(8));
    Tally signed_int{"from_int64"}, unsigned_int{"from_uint64"}, negation{"negate"};
    for (long i = 0; i < cases_per_operation(); ++i) {
        std::uint64_t w = g.sized();
        switch (g.below(4)) {
        case 0: w = top + static_cast<std::uint64_t>(g.between(-3, 3)); break;
        case 1: w = 0 - static_cast<std::uint64_t>(g.between(0, 3)); break;
        case 2: w = static_cast<std::uint64_t>(g.between(-3, 3)); break;
        default: break;
        }
        const std::int64_t s = static_cast<std::int64_t>(w);
        ++signed_int.cases;
        if (!same_bits(soft_ext::from_int64(s), x87_from_int64(s)))
            signed_int.mismatch(std::to_string(s), bits(soft_ext::from_int64(s)), bits(x87_from_int64(s)));
        ++unsigned_int.cases;
        const Ext80 hu = as_ext80(static_cast<long double>(w));
        if (!same_bits(soft_ext::from_uint64(w), hu))
            unsigned_int.mismatch(std::to_string(w), bits(soft_ext::from_uint64(w)), bits(hu));
        ++negation.cases;
        const Ext80 v = g.value();
        if (!same_bits(soft_ext::negate(v), x87_negate(v)))
            negation.mismatch(bits(v), bits(soft_ext::negate(v)), bits(x87_negate(v)));
    }
    EXPECT_EQ(signed_int.mismatches + unsigned_int.mismatches + negation.mismatches, 0);
}

#if defined(__SIZEOF_INT128__)
// The portable double-width steps against the compiler's 128-bit type, and
// the division's contract checked directly: n = q * d + r with r < d.
TEST(Wide, PortableMatchesNative) {
    Generator g(seed_for(9));
    Tally products{"wide mul"}, quotients{"wide div"};
    for (long i = 0; i < cases_per_operation(); ++i) {
        const std::uint64_t a = g.coin() ? g.sized() : ~g.sized() + 1, b = g.coin() ? g.word() : g.sized();
        ++products.cases;
        const wide::U128 p = wide::mul_portable(a, b), n = wide::mul_native(a, b);
        const u128 exact = static_cast<u128>(a) * b;
        if (p.hi != n.hi || p.lo != n.lo || n.hi != static_cast<std::uint64_t>(exact >> 64) ||
            n.lo != static_cast<std::uint64_t>(exact)) {
            products.mismatch(std::to_string(a) + " * " + std::to_string(b), "", "");
        }

        std::uint64_t d = g.sized();
        if (g.below(4) == 0) d = ~std::uint64_t{0} - g.below(4);
        const std::uint64_t hi = g.below(4) == 0 ? d - 1 : g.below(d), lo = g.coin() ? g.word() : ~g.below(4);
        ++quotients.cases;
        const wide::QuotientRemainder q = wide::div_portable(hi, lo, d), qn = wide::div_native(hi, lo, d);
        const u128 dividend = (static_cast<u128>(hi) << 64) | lo;
        if (q.quotient != qn.quotient || q.remainder != qn.remainder || qn.remainder >= d ||
            static_cast<u128>(qn.quotient) * d + qn.remainder != dividend) {
            quotients.mismatch(std::to_string(hi) + ":" + std::to_string(lo) + " / " + std::to_string(d),
                               std::to_string(q.quotient) + " r " + std::to_string(q.remainder),
                               std::to_string(qn.quotient) + " r " + std::to_string(qn.remainder));
        }
    }
    EXPECT_EQ(products.mismatches + quotients.mismatches, 0);
}
#endif

}  // namespace

#endif
