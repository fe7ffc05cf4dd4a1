// The software extended backend against the x87 unit, operation by
// operation: every row of the table of working-value operations
// (tests/support/working_operations.hpp) on its generated cases, which aim
// at the hard cases (ties and their neighbours, cancellation, the ends of
// the exponent range, subnormals, signed zeros) and at the values the
// programs form (integers near 2^63 and 2^64, powers of ten, quotients of
// whole numbers); every result's bits and every fault. Also the digit
// accumulations of number reading as chains of cases, and the portable
// double-width arithmetic against the compiler's 128-bit type.
//
// The case count and seed come from the environment (extended_cases.hpp);
// scripts/extended-campaign.sh runs long campaigns.
#if defined(__x86_64__) || defined(__i386__)

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/numbers/extended/soft.hpp"
#include "common/numbers/extended/wide.hpp"
#include "tests/support/extended_cases.hpp"
#include "tests/support/operation_checks.hpp"
#include "tests/support/working_operations.hpp"
#include "tests/support/x87_reference.hpp"

namespace {

using namespace extended_cases;

// Under the programs' control word, the previous one restored afterwards.
class Extended : public ::testing::Test {
    X87ControlWord control_;
};

class ExtendedOperation : public ::testing::TestWithParam<std::size_t> {
    X87ControlWord control_;
};

TEST_P(ExtendedOperation, MatchesTheHardware) {
    const std::size_t r = GetParam();
    check_operation(r, x87_column, operations[r].name, operations[r].seed, cases_per_operation());
}

INSTANTIATE_TEST_SUITE_P(Table, ExtendedOperation, ::testing::Range(std::size_t{0}, operation_count),
                         row_name);

// Signed zeros, the ends of the range and the three faults, every pair of
// them through every operation, so that a failure here reads at once.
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
    for (std::size_t r = 0; r < operation_count; ++r) {
        Tally t(std::string("zeros and ends: ") + operations[r].name);
        for (const Ext80 a : values) {
            for (const Ext80 b : values) check(t, soft_column[r], x87_column[r], {a, b, a.significand});
        }
        EXPECT_EQ(t.mismatches, 0) << operations[r].name;
    }
}

// Number reading's arithmetic: digits accumulated as acc * 10 + digit (up to
// 64 of them, so well beyond 2^64), then scaled by powers of ten up to 10^27
// at a time towards either end of the range. Each step is a case of its
// operation, continued from the hardware's value.
TEST_F(Extended, NumberReadingChainsMatchTheHardware) {
    Generator g(seed_for(5));
    Tally mul("reading: mul"), add("reading: add"), div("reading: div");
    const auto step = [](Tally& t, Op op, Ext80 x, Ext80 y) {
        return check(t, soft_column[row(op)], x87_column[row(op)], {x, y});
    };
    const Ext80 ten = soft_ext::from_int64(10);
    const long chains = cases_per_operation() / 20;
    for (long i = 0; i < chains; ++i) {
        Ext80 acc = soft_ext::from_int64(0);
        const int digits = static_cast<int>(g.between(1, 64));
        for (int k = 0; k < digits; ++k) {
            acc = step(mul, Op::mul, acc, ten).value;
            acc = step(add, Op::add, acc, soft_ext::from_int64(g.between(0, 9))).value;
        }
        const bool up = g.coin();
        int left = static_cast<int>(g.coin() ? g.between(0, 60) : g.between(0, 5100));
        while (left > 0) {
            const int scale = left > 27 ? 27 : left;
            const Outcome o = up ? step(mul, Op::mul, acc, power_of_ten(scale))
                                 : step(div, Op::div, acc, power_of_ten(scale));
            left -= scale;
            if (o.fault != Fault::none || o.value.significand == 0) break;
            acc = o.value;
        }
    }
    EXPECT_EQ(mul.mismatches + add.mismatches + div.mismatches, 0);
}

#if defined(__SIZEOF_INT128__)
// The portable double-width steps against the compiler's 128-bit type, and
// the division's contract checked directly: n = q * d + r with r < d.
TEST(Wide, PortableMatchesNative) {
    Generator g(seed_for(9));
    Tally products("wide mul"), quotients("wide div");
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
