// Running a row of the table of working-value operations against a
// reference column: the tally of cases and mismatches, and the one check that
// the x87 and the MPFR suites both make of every row.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "tests/support/extended_cases.hpp"
#include "tests/support/working_operations.hpp"

namespace extended_cases {

// The least share of cases in each hard region (see Tally::expect_coverage).
constexpr double coverage_share = 0.005;

// Counts the cases of one operation and its mismatches, printing the first
// few; for arithmetic also how often the hard regions were reached, so that
// a generator that drifts away from them fails too.
struct Tally {
    std::string operation;
    long cases = 0;
    long mismatches = 0;
    long inexact = 0, tiny = 0, subnormal = 0, zero = 0, overflow = 0, other_fault = 0, halfway = 0;

    explicit Tally(std::string name) : operation(std::move(name)) {}
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;

    void mismatch(const std::string& operands, const std::string& tested, const std::string& reference) {
        if (++mismatches <= 12) {
            std::printf("%s mismatch: %s\n  soft      %s\n  reference %s\n", operation.c_str(),
                        operands.c_str(), tested.c_str(), reference.c_str());
        }
    }
    void mismatch(const Case& c, const Outcome& tested, const Outcome& reference) {
        mismatch(describe(c), describe(tested), describe(reference));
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
    // At least `share` of the cases in each hard region that `coverage` names.
    void expect_coverage(double share, Coverage coverage) const {
        if (coverage == Coverage::none) return;
        const auto least = static_cast<long>(share * static_cast<double>(cases));
        EXPECT_GE(inexact, least) << operation;
        EXPECT_GE(cases - inexact, least) << operation << ": exact results";
        if (coverage == Coverage::with_underflow) {
            EXPECT_GE(tiny, least) << operation << ": underflows";
        }
        EXPECT_GE(subnormal, least) << operation << ": subnormal results";
        EXPECT_GE(zero, least) << operation << ": zero results";
        EXPECT_GE(overflow, least) << operation << ": overflows";
        EXPECT_GE(halfway, least) << operation << ": exact values halfway";
    }
    ~Tally() {
        std::printf("%s: %ld cases, %ld mismatches", operation.c_str(), cases, mismatches);
        if (inexact != 0) {
            std::printf(
                " (inexact %ld, underflow %ld, subnormal %ld, zero %ld, overflow %ld, other faults %ld, "
                "halfway %ld)",
                inexact, tiny, subnormal, zero, overflow, other_fault, halfway);
        }
        std::printf("\n");
    }
};

// One case on both sides, counted; the reference's outcome, so that a chain
// of cases can go on from it.
inline Outcome check(Tally& t, Implementation tested, Implementation reference, const Case& c) {
    ++t.cases;
    const Outcome got = tested(c);
    const Outcome want = reference(c);
    t.classify(want);
    if (!agree(got, want)) t.mismatch(c, got, want);
    return want;
}

// A row's generated cases, `count` of them from the given seed, on the
// software column against a reference column: no mismatch, and the row's
// hard regions reached.
inline void check_operation(std::size_t row, const Implementation* reference, const std::string& label,
                            std::uint64_t seed, long count) {
    const Operation& op = operations[row];
    Generator g(seed_for(seed));
    Tally t(label);
    for (long i = 0; i < count; ++i) {
        const Case c = op.cases(g);
        check(t, soft_column[row], reference[row], c);
        if (op.tie != nullptr) t.halfway += op.tie(c);
    }
    EXPECT_EQ(t.mismatches, 0) << label;
    t.expect_coverage(coverage_share, op.coverage);
}

// The test names of the rows, for the suites parameterised by row.
inline std::string row_name(const ::testing::TestParamInfo<std::size_t>& info) {
    return operations[info.param].name;
}

}  // namespace extended_cases
