// The working-value model against an exact software reference: products and
// quotients of 64-bit integers rounded to a 64-bit significand (nearest, ties
// to even), and stores rounded to the nearest integer (ties to even).
#include "common/numbers/whole.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
#include "common/platform/process.hpp"
#include "tests/support/scripted.hpp"

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

int bit_length(u128 v) {
    int n = 0;
    while (v != 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

// An exact rational M * 2^-shift with M < 2^64, the reference's rounded value.
struct Rounded {
    bool negative;
    std::uint64_t significand;
    int shift;  // value = significand / 2^shift
};

// 2^n as a working value, exactly.
Work power_of_two(int n) {
    Work p = 1;
    for (; n > 0; --n) p = p * 2;
    for (; n < 0; ++n) p = p / 2;
    return p;
}

Work as_work(const Rounded& r) {
    Work v = Work(static_cast<unsigned long long>(r.significand)) / power_of_two(r.shift);
    return r.negative ? -v : v;
}

// Rounds numerator/denominator (both positive) to 64 significant bits,
// nearest, ties to even.
Rounded round_quotient(bool negative, u128 numerator, u128 denominator) {
    if (numerator == 0) return {negative, 0, 0};
    // Scale so that the integer quotient has exactly 64 bits.
    int shift = 64 - bit_length(numerator) + bit_length(denominator);
    while (true) {
        // A negative shift scales the denominator up instead, keeping the remainder.
        u128 n = shift >= 0 ? numerator << shift : numerator;
        u128 d = shift >= 0 ? denominator : denominator << -shift;
        u128 q = n / d;
        if (q >> 64 != 0) {
            --shift;
            continue;
        }
        if (q >> 63 == 0) {
            ++shift;
            continue;
        }
        u128 rem = n % d;
        if (2 * rem > d || (2 * rem == d && (q & 1) != 0)) ++q;
        if (q >> 64 != 0) {
            q >>= 1;
            --shift;
        }
        return {negative, static_cast<std::uint64_t>(q), shift};
    }
}

u128 magnitude(std::int64_t v) { return v < 0 ? u128(0) - u128(i128(v)) : u128(v); }

Rounded reference_product(std::int64_t a, std::int64_t b) {
    return round_quotient((a < 0) != (b < 0), magnitude(a) * magnitude(b), 1);
}

Rounded reference_quotient(std::int64_t a, std::int64_t b) {
    return round_quotient((a < 0) != (b < 0), magnitude(a), magnitude(b));
}

// The nearest integer to a reference value, ties to even.
i128 reference_store(const Rounded& r) {
    u128 m = r.significand;
    u128 whole;
    if (r.shift <= 0) {
        whole = m << -r.shift;
    } else if (r.shift >= 100) {
        whole = 0;  // far below one half
    } else {
        whole = m >> r.shift;
        u128 fraction = m - (whole << r.shift);
        u128 half = u128(1) << (r.shift - 1);
        if (fraction > half || (fraction == half && (whole & 1) != 0)) ++whole;
    }
    return r.negative ? -i128(whole) : i128(whole);
}

std::int64_t random_operand(std::mt19937_64& rng) {
    // Mix magnitudes: a random bit length, then random bits below it.
    int bits = static_cast<int>(rng() % 64);
    std::uint64_t v = bits == 0 ? 0 : (rng() >> (64 - bits)) | (std::uint64_t(1) << (bits - 1));
    if (bits == 63 && (rng() & 1)) v = std::uint64_t(1) << 63;  // INT64_MIN's magnitude
    auto s = static_cast<std::int64_t>(v);
    return (rng() & 1) && s != INT64_MIN ? -s : s;
}

int run_body(void (*body)()) { return run_scripted(body, ""); }

// "Runtime error NNN at XXXX:XXXX." and a line end, with upper-case hex digits.
bool is_report(const std::string& text, int code) {
    char expected[24];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", code);
    const std::string head = expected;
    if (text.size() != head.size() + 11 || text.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = head.size(); i < head.size() + 9; ++i) {
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == head.size() + 4 ? c != ':' : !hex) return false;
    }
    return text.compare(head.size() + 9, 2, ".\n") == 0;
}

}  // namespace

TEST(WorkingValues, ProductsMatchTheExactReferenceRoundedTo64Bits) {
    std::mt19937_64 rng(20261222);
    for (int i = 0; i < 1000000; ++i) {
        std::int64_t a = random_operand(rng), b = random_operand(rng);
        Rounded want = reference_product(a, b);
        ASSERT_TRUE(Work(Whole(a)) * Work(Whole(b)) == as_work(want)) << a << " * " << b;
    }
}

// Products just below and above a power of two, 2^(2h) - 1 = (2^h - 1)(2^h + 1)
// and its neighbours: rounding to 64 bits carries out of the significand
// into the next binade, or just fails to.
TEST(WorkingValues, ProductsNextToAPowerOfTwoCarryIntoTheNextBinade) {
    for (int h = 32; h <= 62; ++h) {
        const std::int64_t below = (std::int64_t{1} << h) - 1;
        for (std::int64_t offset : {-1, 1, 3, 5}) {
            const std::int64_t above = (std::int64_t{1} << h) + offset;
            for (std::int64_t sign : {1, -1}) {
                const std::int64_t a = below * sign, b = above;
                ASSERT_TRUE(Work(Whole(a)) * Work(Whole(b)) == as_work(reference_product(a, b)))
                    << a << " * " << b;
                ASSERT_TRUE(Work(Whole(b)) * Work(Whole(a)) == as_work(reference_product(b, a)))
                    << b << " * " << a;
            }
        }
    }
}

TEST(WorkingValues, QuotientsAndTheirStoresMatchTheExactReference) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1000000; ++i) {
        std::int64_t a = random_operand(rng), b = random_operand(rng);
        if (b == 0) continue;
        Rounded want = reference_quotient(a, b);
        Work got = Work(Whole(a)) / Work(Whole(b));
        ASSERT_TRUE(got == as_work(want)) << a << " / " << b;
        i128 stored = reference_store(want);
        if (stored >= INT64_MIN && stored <= INT64_MAX) {
            ASSERT_EQ(Whole(got).value(), static_cast<std::int64_t>(stored)) << a << " / " << b;
        }
    }
}

TEST(WorkingValues, SumsAndDifferencesOfWholesAreExact) {
    auto exact = [](i128 v) { return as_work(round_quotient(v < 0, v < 0 ? u128(-v) : u128(v), 1)); };
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200000; ++i) {
        std::int64_t a = random_operand(rng), b = random_operand(rng);
        ASSERT_TRUE(Work(Whole(a)) + Work(Whole(b)) == exact(i128(a) + b)) << a << " + " << b;
        ASSERT_TRUE(Work(Whole(a)) - Work(Whole(b)) == exact(i128(a) - b)) << a << " - " << b;
        ASSERT_TRUE(-Work(Whole(a)) == exact(-i128(a))) << a;
    }
}

TEST(WorkingValues, StoresRoundToNearestWithTiesToEven) {
    struct Case {
        int numerator, denominator;
        std::int64_t stored;
    } cases[] = {
        {5, 2, 2},     {7, 2, 4},       {-5, 2, -2}, {1, 2, 0}, {-1, 2, 0},  {3, 2, 2},    {-3, 2, -2},
        {127, 10, 13}, {-127, 10, -13}, {1, 3, 0},   {2, 3, 1}, {-2, 3, -1}, {100, 13, 8}, {100, 15, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Whole(Work(c.numerator) / c.denominator).value(), c.stored)
            << c.numerator << "/" << c.denominator;
    }
    // The halfway points next to the ends of the range.
    EXPECT_EQ(Whole(Work(Whole(INT64_MIN))).value(), INT64_MIN);
    EXPECT_EQ(Whole(Work(Whole(INT64_MAX))).value(), INT64_MAX);
    EXPECT_EQ(Whole(Work(Whole(INT64_MAX - 1)) + 1).value(), INT64_MAX);
}

TEST(WorkingValues, ComparisonsAreExact) {
    Work big = Work(Whole(INT64_MAX));
    EXPECT_TRUE(big + 1 > big);
    EXPECT_TRUE(Work(Whole(INT64_MIN)) - 1 < Work(Whole(INT64_MIN)));
    EXPECT_TRUE(Work(10) / 4 > 2);
    EXPECT_TRUE(Work(10) / 4 < 3);
}

TEST(WorkingValues, FractionalPartIsExactAndSigned) {
    EXPECT_TRUE(fractional_part(Work(5) / 2) == Work(1) / 2);
    EXPECT_TRUE(fractional_part(Work(-5) / 2) == Work(-1) / 2);
    EXPECT_TRUE(fractional_part(Work(30) / 10) == 0);
    auto huge = scale_by_power_of_ten(1, 30);
    ASSERT_TRUE(huge.has_value());
    EXPECT_TRUE(fractional_part(*huge) == 0);
}

TEST(WorkingValues, ScalingByPowersOfTen) {
    // Exact up to 10^27.
    Work p = 1;
    for (int n = 0; n <= 27; ++n, p = p * 10) {
        auto v = scale_by_power_of_ten(1, n);
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(*v == p) << n;
    }
    EXPECT_TRUE(*scale_by_power_of_ten(127, -1) == Work(127) / 10);
    EXPECT_TRUE(scale_by_power_of_ten(1, 4932).has_value());
    EXPECT_FALSE(scale_by_power_of_ten(2, 4932).has_value());  // beyond about 1.19e4932
    EXPECT_FALSE(scale_by_power_of_ten(-2, 4932).has_value());
    EXPECT_TRUE(*scale_by_power_of_ten(1, -5000) == 0);  // underflow is no error
    EXPECT_TRUE(*scale_by_power_of_ten(0, 4998) == 0);
}

// Each failing operation ends the program with its code and the report.
TEST(RunTimeErrors, EndTheProgramWithTheirCodeAndReport) {
    struct Case {
        void (*body)();
        int code;
    } cases[] = {
        {[] {
             Whole one = 1, zero = 0;
             Whole q = one / zero;
             (void)q;
         },
         200},
        {[] {
             Whole minus = -7, zero = 0;
             Whole q = minus / zero;
             (void)q;
         },
         200},
        {[] {
             Whole zero = 0;
             Whole q = zero / zero;
             (void)q;
         },
         207},
        {[] {
             Whole big = INT64_MAX;
             Whole w = Work(big) + 1;
             (void)w;
         },
         207},
        {[] {
             Whole small = INT64_MIN;
             Whole w = Work(small) - 1;
             (void)w;
         },
         207},
        {[] {
             Whole w = Work(Whole(INT64_MAX)) * 2;
             (void)w;
         },
         207},
        {[] {
             Work huge = *scale_by_power_of_ten(1, 4900);
             Work w = huge * huge;
             (void)w;
         },
         205},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_body(c.body), c.code);
        std::string out = recorded::captured_output();
        EXPECT_TRUE(is_report(out, c.code)) << out;
    }
}

TEST(RunTimeErrors, ReportNamesTheFailingPlace) {
    // Two different places give two different locations.
    std::string first =
        run_time_error_report(200, process::code_offset(reinterpret_cast<const void*>(&run_body)));
    std::string second =
        run_time_error_report(200, process::code_offset(reinterpret_cast<const void*>(&power_of_two)));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, 21), "Runtime error 200 at ");
}

// Every way an error arises (inline, in an out-of-line operation, in a
// store) names the program's own statement: the same error in two places
// gives two locations, not the place inside the operation.
Whole zero_whole = 0;
Whole huge_whole = INT64_MAX;
TEST(RunTimeErrors, EachPathNamesTheStatementThatFailed) {
    struct Pair {
        void (*first)();
        void (*second)();
        int code;
    } pairs[] = {
        // An integer division by zero, raised inline.
        {[] { (void)Whole(Work(huge_whole) / zero_whole); },
         [] { (void)Whole(Work(zero_whole) - 1 / zero_whole); }, 200},
        // An extended value divided by zero, on the backend.
        {[] { (void)Whole(Work(huge_whole) * huge_whole / zero_whole); },
         [] { (void)Whole(Work(huge_whole) / 3 / zero_whole); }, 200},
        // Overflow of the working range.
        {[] {
             Work w = *scale_by_power_of_ten(1, 4900);
             (void)Whole(w * w);
         },
         [] {
             Work w = *scale_by_power_of_ten(3, 4931);
             (void)Whole(w + w * 3);
         },
         205},
        // Stores beyond the range of a Whole: an extended value, a wide
        // product by a modulus, and -2^63 / -1 inline.
        {[] { (void)Whole(Work(huge_whole) * 4); }, [] { (void)Whole(Work(huge_whole) * huge_whole / 2); },
         207},
        {[] { (void)Whole(Work(Whole(INT64_MIN)) / -1); }, [] { (void)Whole(Work(zero_whole) / zero_whole); },
         207},
    };
    for (const Pair& pair : pairs) {
        EXPECT_EQ(run_body(pair.first), pair.code);
        std::string first = recorded::captured_output();
        EXPECT_EQ(run_body(pair.second), pair.code);
        std::string second = recorded::captured_output();
        EXPECT_TRUE(is_report(first, pair.code)) << first;
        EXPECT_TRUE(is_report(second, pair.code)) << second;
        EXPECT_NE(first, second) << "code " << pair.code;
    }
}
