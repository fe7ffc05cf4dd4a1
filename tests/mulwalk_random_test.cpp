// Whatever d, a, b and m are entered, the closing line of the walkthrough
// states the least non-negative residue of a*b modulo m, on both paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "mulwalk/walkthrough.hpp"
#include "tests/mulwalk_script.hpp"
#include "tests/support/exact128.hpp"
#include "tests/support/scripted.hpp"

namespace {

using namespace mulwalk_script;

// For each d from 1 to 9, bounds_for derives the ranges, and Draw picks a modulus and then two
// factors suited to it, favouring edges, multiples and near-ties over plain uniform values. These
// become typed lines followed by pause keys for a scripted run of the walkthrough. The residue is
// then read back from the recorded screen and compared, as is mulwalk::s, with exact arithmetic.
// One fixed-seed generator feeds the whole test, so adding or reordering a draw changes the cases
// after it.
std::int64_t power_of_ten(int n) {
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Factors lie in -limit..limit and moduli in 1..max_m; a modulus below root counts as the direct
// path, any other as the loop.
struct Bounds {
    std::int64_t limit, root, max_m;
    std::vector<std::int64_t> divisors;  // of limit, up to max_m
};

Bounds bounds_for(int d) {
    Bounds bounds{power_of_ten(2 * d), power_of_ten(d), 0, {}};
    // Builds 2d threes, so d = 2 gives 3333 against a limit of 10000. Hence limit / m is at least
    // 3 for every modulus drawn.
    for (int i = 0; i < 2 * d; ++i) bounds.max_m = bounds.max_m * 10 + 3;
    // The limit has no prime factors but 2 and 5, so products of their powers reach every divisor.
    // For d = 1 this collects 1, 5, 25, 2, 10, 4, 20. At d = 9 the last multiplication by 5 still
    // fits in 64 bits.
    for (std::int64_t two = 1; two <= bounds.max_m; two *= 2)
        for (std::int64_t both = two; both <= bounds.max_m && bounds.limit % both == 0; both *= 5)
            bounds.divisors.push_back(both);
    return bounds;
}

class Draw {
public:
    explicit Draw(std::uint64_t seed) : random_(seed) {}

    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random_);
    }

    std::int64_t modulus(const Bounds& bounds) {
        switch (between(0, 5)) {
        case 0: return between(1, bounds.max_m);
        case 1: return bounds.max_m - between(0, 5);
        // Straddles the boundary between the two paths: for d = 1, moduli 7 to 13.
        case 2: return std::clamp<std::int64_t>(bounds.root + between(-3, 3), 1, bounds.max_m);
        case 3: return between(1, 5);
        case 4: return between(bounds.root, bounds.max_m);
        default:
            return bounds.divisors[static_cast<std::size_t>(
                between(0, static_cast<std::int64_t>(bounds.divisors.size()) - 1))];
        }
    }

    std::int64_t factor(const Bounds& bounds, std::int64_t m) {
        std::int64_t sign = between(0, 1) ? 1 : -1;
        // Largest multiplier of m that stays within the limit, which keeps the last two
        // multiple-based choices in range.
        std::int64_t most = bounds.limit / m;
        switch (between(0, 5)) {
        case 0: return between(-bounds.limit, bounds.limit);
        case 1: return sign * (bounds.limit - between(0, std::min<std::int64_t>(3, bounds.limit)));
        case 2: return between(-5, 5);
        case 3: return sign * m * between(0, most);  // a multiple of m
        case 4: return sign * (m - between(0, 1));
        default: {
            // Halfway between two multiples of m, where the quotient is a tie.
            std::int64_t k = between(0, most - 1);
            // With m = 10 and k = 2 this is 25, quotient 2.5. An odd m halves downwards, so m = 33
            // and k = 1 give 49, just under the tie.
            return sign * (m * k + m / 2);
        }
        }
    }

    bool now_and_then() { return between(0, 7) == 0; }

private:
    std::mt19937_64 random_;
};

// The closing line's s, or "" when the line does not read a0*b0 ≡ s (mod m).
std::string closing_residue(std::int64_t a0, std::int64_t b0, std::int64_t m) {
    Rows rows = recorded::transcript();
    // Scans upwards for the start of the last paragraph, since a long closing line may occupy
    // several rows.
    std::size_t from = rows.size();
    while (from > 0 && !rows[from - 1].empty() && rows[from - 1] != "Since a' = 0, s' is the desired number:")
        --from;
    std::string line = unwrapped(rows, from);
    std::string front = std::to_string(a0) + "*" + std::to_string(b0) + " ≡ ";
    std::string back = " (mod " + std::to_string(m) + ")";
    // The length test comes first because the subtraction below would wrap around on a shorter
    // line.
    if (line.size() < front.size() + back.size() || line.rfind(front, 0) != 0 ||
        line.compare(line.size() - back.size(), back.size(), back) != 0)
        return "";
    std::string s = line.substr(front.size(), line.size() - front.size() - back.size());
    // Digits only, so a negative residue is refused too.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return "";
    return s;
}

TEST(MulwalkRandom, ClosingResidueIsExact) {
    Draw draw(0x6d756c77616c6bULL);
    int loop_runs = 0, direct_runs = 0;
    for (int d = 1; d <= 9; ++d) {
        const Bounds bounds = bounds_for(d);
        for (int run = 0; run < 400; ++run) {
            std::int64_t m = draw.modulus(bounds);
            std::int64_t a = draw.factor(bounds, m);
            std::int64_t b = draw.factor(bounds, m);
            std::vector<std::string> lines = {std::to_string(d)};
            // Now and then a rejected answer first, which must leave no trace.
            if (draw.now_and_then()) lines.push_back(std::to_string(bounds.limit + 1));
            lines.push_back(std::to_string(a));
            if (draw.now_and_then()) lines.push_back("-0.5");
            lines.push_back(std::to_string(b));
            if (draw.now_and_then()) lines.push_back(std::to_string(bounds.max_m + 1));
            lines.push_back(std::to_string(m));
            std::string keys;
            for (const std::string& line : lines) keys += line + '\r';
            // Surplus keys are harmless, whereas running out would end the run with -1 instead of
            // 0.
            keys += pause_keys(400);

            SCOPED_TRACE("d = " + std::to_string(d) + ", a = " + std::to_string(a) +
                         ", b = " + std::to_string(b) + ", m = " + std::to_string(m));
            ASSERT_EQ(run_scripted(mulwalk::run, keys), 0);
            const std::int64_t expected = exact::product(a, b, m);
            ASSERT_EQ(closing_residue(a, b, m), std::to_string(expected));
            ASSERT_EQ(mulwalk::s.value(), expected);
            (m < bounds.root ? direct_runs : loop_runs) += 1;
        }
    }
    // Both paths were walked many times.
    EXPECT_GT(direct_runs, 500);
    EXPECT_GT(loop_runs, 1500);
}

}  // namespace
