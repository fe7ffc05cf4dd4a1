// The software extended backend against the x87 unit, operation by
// operation: every result's bits and every fault, on generated operands that
// aim at the hard cases (ties and their neighbours, cancellation, the ends of
// the exponent range, subnormals, signed zeros) and at the values the
// programs form (integers near 2^63 and 2^64, powers of ten, quotients of
// whole numbers, the digit accumulations of number reading). Also the
// portable double-width arithmetic against the compiler's 128-bit type.
//
// The case count and seed come from the environment (extended_cases.hpp);
// scripts/extended-campaign.sh runs long campaigns.
#if defined(__x86_64__) || defined(__i386__)

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "common/numbers/extended/soft.hpp"
#include "common/numbers/extended/wide.hpp"
#include "tests/support/extended_cases.hpp"

namespace {

using namespace extended_cases;

// ---- The hardware reference: one x87 instruction per operation, under the
// programs' settings, with the status word telling which fault arose. Ext80's
// layout is the x87 memory format, so fldt and fstpt take it directly.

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

#define X87_BINARY(name, instruction)                                              \
    [[gnu::noinline]] Outcome name(Ext80 a, Ext80 b) {                             \
        Outcome o;                                                                 \
        std::uint16_t status;                                                      \
        asm volatile("fnclex\n\tfldt %[b]\n\tfldt %[a]\n\t" instruction            \
                     " %%st(1), %%st\n\tfstpt %[r]\n\tfstp %%st(0)\n\tfnstsw %[s]" \
                     : [r] "=m"(o.value), [s] "=m"(status)                         \
                     : [a] "m"(a), [b] "m"(b));                                    \
        o.fault = fault_of(status);                                                \
        o.status = status;                                                         \
        return o;                                                                  \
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
    const Ext80 values[] = {pz,
                            nz,
                            one,
                            soft_ext::negate(one),
                            max,
                            soft_ext::negate(max),
                            tiny,
                            soft_ext::negate(tiny),
                            make(false, 1, top),
                            make(true, 0, top - 1)};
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
