// Residue products and powers against exact 128-bit integer arithmetic, in
// each of the three ways of multiplying and at the moduli where they meet,
// and the two stops. Every case runs on both paths: mul_mod and pow_mod as
// the programs call them (the exact integer path for moduli from 1 to
// 10^18), and the working values' way alone (residue_working), so that the
// two are held to the same values.
#include "rootmod/residue/residue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/numbers/whole.hpp"
#include "tests/support/exact128.hpp"
#include "tests/support/scripted.hpp"

namespace {

using i128 = __int128;

constexpr std::int64_t ten_9 = 1000000000LL;
constexpr std::int64_t ten_12 = 1000000000000LL;
constexpr std::int64_t ten_18 = 1000000000000000000LL;

struct Path {
    const char* name;
    Whole (*mul_mod)(Whole, Whole, Whole);
    Whole (*pow_mod)(Whole, Whole, Whole);
};
void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }
const Path programs_path{"exact", ::mul_mod, ::pow_mod};
const Path working_path{"working", residue_working::mul_mod, residue_working::pow_mod};

// The path under test, and the evaluation settings a program runs under,
// for the calls made outside run_scripted.
class Residue : public ::testing::TestWithParam<Path> {
public:
    static Path path;

protected:
    void SetUp() override {
        establish_evaluation_settings();
        path = GetParam();
    }
};
Path Residue::path = programs_path;

std::int64_t mul(std::int64_t a, std::int64_t b, std::int64_t m) {
    return Residue::path.mul_mod(a, b, m).value();
}
std::int64_t power(std::int64_t a, std::int64_t e, std::int64_t m) {
    return Residue::path.pow_mod(a, e, m).value();
}

struct Case {
    std::int64_t a, b, m, expected;
};

TEST_P(Residue, ProductsAtTheEdgesOfEachWayOfMultiplying) {
    const Case cases[] = {
        {123456789, -987654321, 1, 0},
        {INT64_MIN, INT64_MAX, 1, 0},
        {-3, 4, 7, 2},
        {7, 7, 10, 9},
        // Operands that are odd multiples of m/2 reduce to +m/2 or -m/2.
        {5, 5, 10, 5},
        {15, 5, 10, 5},
        {ten_9 - 1, ten_9 - 1, ten_9, 1},
        {ten_9 + 6, ten_9 + 6, ten_9 + 7, 1},
        {ten_12 - 1, ten_12 - 1, ten_12, 1},
        {ten_12, ten_12, ten_12 + 1, 1},
        {ten_18 - 1, ten_18 - 1, ten_18, 1},
        {2, 3, ten_18, 6},
        {-1, -1, ten_18, 1},
        {INT64_MAX, 2, ten_18, 446744073709551614LL},
        {ten_18 / 2, ten_18 / 2, ten_18, 0},
        {ten_18 / 2 + 1, ten_18 / 2 - 1, ten_18, ten_18 - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mul(c.a, c.b, c.m), c.expected) << c.a << " * " << c.b << " mod " << c.m;
        EXPECT_EQ(mul(c.b, c.a, c.m), c.expected) << c.b << " * " << c.a << " mod " << c.m;
    }
}

struct PowerCase {
    std::int64_t a, e, m, expected;
};

TEST_P(Residue, PowersAtTheEdges) {
    const PowerCase cases[] = {
        {5, 0, 1, 1},  // e = 0 gives 1 unreduced
        {7, 0, 2 * ten_18, 1}, {INT64_MIN, 0, 2, 1},
        {10, 1, 7, 3},         {-1, 1, 7, 6},
        {3, 3, 7, 6},          {2, 10, 1000, 24},
        {3, 5, 1, 0},          {2, INT64_MAX, ten_18, 647986015728304128LL},
    };
    for (const PowerCase& c : cases) {
        EXPECT_EQ(power(c.a, c.e, c.m), c.expected) << c.a << " ^ " << c.e << " mod " << c.m;
    }
}

// Moduli where one way of multiplying hands over to the next, and small ones.
std::vector<std::int64_t> edge_moduli() {
    std::vector<std::int64_t> moduli = {1, 2, 3, 4, 5, 6, 7, 10, 11, 1LL << 30, (1LL << 40) + 1, 1LL << 59};
    for (std::int64_t edge : {ten_9, ten_12}) {
        for (std::int64_t d = -2; d <= 2; ++d) moduli.push_back(edge + d);
    }
    for (std::int64_t d = -2; d <= 0; ++d) moduli.push_back(ten_18 + d);
    return moduli;
}

// A modulus of a random size from 1 to 10^18, then made odd or even.
std::int64_t random_modulus(std::mt19937_64& rng) {
    int bits = static_cast<int>(rng() % 60) + 1;
    std::int64_t m = static_cast<std::int64_t>(rng() >> (64 - bits)) | (std::int64_t{1} << (bits - 1));
    m = (m & ~std::int64_t{1}) | static_cast<std::int64_t>(rng() & 1);
    if (m > ten_18) m = ten_18 - static_cast<std::int64_t>(rng() % 1000);
    return m < 1 ? 1 : m;
}

// Operands of every kind for modulus m: near zero, near +-m/2 (where the
// reduction's ties lie), near multiples of m, and anywhere in the 64-bit range.
std::int64_t random_operand(std::mt19937_64& rng, std::int64_t m) {
    std::int64_t half = m / 2;
    std::int64_t near = static_cast<std::int64_t>(rng() % 5) - 2;
    switch (rng() % 8) {
    case 0: return static_cast<std::int64_t>(rng() % 2001) - 1000;
    case 1: return ((rng() & 1) != 0 ? half : -half) + near;
    case 2: {
        // An odd multiple of m/2 (or near it), below the 64-bit limit.
        i128 k = static_cast<i128>(rng() % static_cast<std::uint64_t>(INT64_MAX / m));
        i128 v = k * m + half + near;
        if (v > INT64_MAX) v = INT64_MAX;
        return static_cast<std::int64_t>((rng() & 1) != 0 ? v : -v);
    }
    case 3: return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(m)) - half;
    case 4: {
        const std::int64_t extremes[] = {INT64_MIN, INT64_MIN + 1, INT64_MAX, INT64_MAX - 1, -1, 0, 1};
        return extremes[rng() % 7];
    }
    case 5: return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(m)) + m * near;
    default: return static_cast<std::int64_t>(rng());
    }
}

struct Mismatches {
    int count = 0;
    void check(std::int64_t got, std::int64_t expected, const std::string& what) {
        if (got == expected) return;
        // Show the first few; count them all.
        if (++count <= 10) ADD_FAILURE() << what << ": got " << got << ", expected " << expected;
    }
};

std::string product_text(std::int64_t a, std::int64_t b, std::int64_t m) {
    return std::to_string(a) + " * " + std::to_string(b) + " mod " + std::to_string(m);
}

TEST_P(Residue, ProductsAtTheHandOverModuliMatchExactArithmetic) {
    std::mt19937_64 rng(20261222);
    Mismatches wrong;
    for (std::int64_t m : edge_moduli()) {
        for (int i = 0; i < 20000; ++i) {
            std::int64_t a = random_operand(rng, m);
            std::int64_t b = random_operand(rng, m);
            wrong.check(mul(a, b, m), exact::product(a, b, m), product_text(a, b, m));
        }
    }
    EXPECT_EQ(wrong.count, 0);
}

TEST_P(Residue, ProductsForModuliOfEverySizeMatchExactArithmetic) {
    std::mt19937_64 rng(1123581321);
    Mismatches wrong;
    for (int j = 0; j < 40000; ++j) {
        std::int64_t m = random_modulus(rng);
        for (int i = 0; i < 25; ++i) {
            std::int64_t a = random_operand(rng, m);
            std::int64_t b = random_operand(rng, m);
            wrong.check(mul(a, b, m), exact::product(a, b, m), product_text(a, b, m));
        }
    }
    EXPECT_EQ(wrong.count, 0);
}

TEST_P(Residue, ProductDoesNotDependOnTheOrderOfTheFactors) {
    std::mt19937_64 rng(31415926);
    Mismatches wrong;
    for (int i = 0; i < 100000; ++i) {
        std::int64_t m = random_modulus(rng);
        std::int64_t a = random_operand(rng, m);
        std::int64_t b = random_operand(rng, m);
        wrong.check(mul(b, a, m), mul(a, b, m), product_text(b, a, m));
    }
    EXPECT_EQ(wrong.count, 0);
}

TEST_P(Residue, PowersMatchExactArithmetic) {
    std::mt19937_64 rng(271828);
    std::vector<std::int64_t> moduli = edge_moduli();
    for (int j = 0; j < 200; ++j) moduli.push_back(random_modulus(rng));
    Mismatches wrong;
    for (std::int64_t m : moduli) {
        for (int i = 0; i < 40; ++i) {
            std::int64_t a = random_operand(rng, m);
            std::int64_t e;
            switch (i % 4) {
            case 0:
                e = static_cast<std::int64_t>(rng() % 4);  // 0 to 3
                break;
            case 1: e = INT64_MAX - static_cast<std::int64_t>(rng() % 3); break;
            default: e = static_cast<std::int64_t>(rng() >> (rng() % 63 + 1));
            }
            wrong.check(power(a, e, m), exact::power(a, e, m),
                        std::to_string(a) + " ^ " + std::to_string(e) + " mod " + std::to_string(m));
        }
    }
    EXPECT_EQ(wrong.count, 0);
}

// What the non-residue search forms: powers of its candidates (10001 up to
// 2^21) to the exponent (p - 1)/2, and products of two such powers, for odd
// moduli of every size up to 10^18 and at the regimes' edges; the power of a
// product is the product of the powers.
TEST_P(Residue, PowersAndProductsAsTheSearchFormsThemMatchExactArithmetic) {
    std::mt19937_64 rng(10001);
    std::vector<std::int64_t> moduli;
    for (std::int64_t m : edge_moduli()) {
        if (m % 2 == 1 && m >= 3) moduli.push_back(m);
    }
    for (int j = 0; j < 400; ++j) moduli.push_back(random_modulus(rng) | 1);
    Mismatches wrong;
    for (std::int64_t p : moduli) {
        if (p < 3) continue;
        const std::int64_t h = (p - 1) / 2;
        for (int i = 0; i < 10; ++i) {
            const auto x = static_cast<std::int64_t>(10001 + rng() % ((1 << 20) - 10001));
            const std::int64_t y = 2 + static_cast<std::int64_t>(rng() % 1447);
            const std::int64_t w_x = power(x, h, p);
            const std::int64_t w_y = power(y, h, p);
            const std::string what =
                std::to_string(x) + " * " + std::to_string(y) + " mod " + std::to_string(p);
            wrong.check(w_x, exact::power(x, h, p), "power of " + what);
            wrong.check(mul(w_x, w_y, p), exact::product(exact::power(x, h, p), exact::power(y, h, p), p),
                        "product of the powers of " + what);
            wrong.check(mul(w_x, w_y, p), power(x * y, h, p), "power of the product " + what);
        }
    }
    EXPECT_EQ(wrong.count, 0);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Residue, ::testing::Values(programs_path, working_path),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             return std::string(info.param.name);
                         });

// The two stops write their lines at the cursor and end with exit code 0.
struct Stop {
    void (*body)();
    std::vector<std::string> lines;
};

TEST(ResidueStops, WriteTheirLinesAndEndTheProgram) {
    const Stop stops[] = {
        {[] { mul_mod(2, 3, 2 * ten_18); },
         {"Cannot multiply residue classes", "because the modulus 2000000000000000000 is too big."}},
        // Nineteen digits are written to eighteen significant ones.
        {[] { mul_mod(2, 3, ten_18 + 1); },
         {"Cannot multiply residue classes", "because the modulus 1000000000000000000 is too big."}},
        {[] { mul_mod(INT64_MIN, INT64_MAX, INT64_MAX); },
         {"Cannot multiply residue classes", "because the modulus 9223372036854775810 is too big."}},
        {[] { pow_mod(5, -1, 7); }, {"Exponent -1 must be  non-negative."}},
        {[] { pow_mod(5, INT64_MIN, 2 * ten_18); }, {"Exponent -9223372036854775810 must be  non-negative."}},
        // The first call of mul_mod in a power is a squaring.
        {[] { pow_mod(3, 2, 2 * ten_18); },
         {"Cannot multiply residue classes", "because the modulus 2000000000000000000 is too big."}},
    };
    for (const Stop& s : stops) {
        EXPECT_EQ(run_scripted(s.body, ""), 0) << s.lines[0];
        EXPECT_EQ(recorded::transcript(), s.lines);
        // Each line is ended: the cursor waits at the start of the next row.
        EXPECT_EQ(cursor_column(), 1);
        EXPECT_EQ(cursor_row(), static_cast<int>(s.lines.size()) + 1);
    }
}

TEST(ResidueStops, NoStopAndNothingWrittenForAZeroExponent) {
    static Whole y;
    EXPECT_EQ(run_scripted([] { y = pow_mod(7, 0, 2 * ten_18); }, ""), 0);
    EXPECT_EQ(y.value(), 1);
    EXPECT_TRUE(recorded::transcript().empty());
}

TEST(ResidueStops, ZeroModulusIsARunTimeErrorOfTheFirstDivision) {
    EXPECT_EQ(run_scripted([] { mul_mod(5, 3, 0); }, ""), 200);
    EXPECT_EQ(run_scripted([] { mul_mod(0, 3, 0); }, ""), 207);
}

}  // namespace
