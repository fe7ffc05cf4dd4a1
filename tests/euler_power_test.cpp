// The non-residue search's powers from the prime factors: equal to 128-bit
// powers for every candidate the sieve handles, and sqrt_mod's whole trace
// the same with them as with a pow_mod for every candidate, on composites
// whose search runs long and on those whose search stops early.
#include "rootmod/euler_power.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/display.hpp"
#include "common/console/marks.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/whole.hpp"
#include "common/program/runner.hpp"
#include "rootmod/rootmod.hpp"
#include "tests/support/exact128.hpp"
#include "tests/support/scripted.hpp"

namespace {

using Rows = std::vector<std::string>;

constexpr std::int64_t ten_18 = 1000000000000000000LL;

bool prime(std::int64_t n) { return exact::is_prime(static_cast<std::uint64_t>(n)); }

// (6k+1)(12k+1)(18k+1) for odd k with the three factors prime: each factor
// less one divides (p-1)/2, so the search gives 1 for every z prime to p and
// runs up to the smallest factor. The first `count` from k upward.
std::vector<std::int64_t> chernick_numbers(std::int64_t k, int count) {
    std::vector<std::int64_t> found;
    for (k |= 1; static_cast<int>(found.size()) < count; k += 2) {
        if (prime(6 * k + 1) && prime(12 * k + 1) && prime(18 * k + 1)) {
            found.push_back((6 * k + 1) * (12 * k + 1) * (18 * k + 1));
        }
    }
    return found;
}

// The largest of them up to 10^18: the longest search a user can meet.
std::int64_t largest_chernick_number() {
    for (std::int64_t k = 92593;; k -= 2) {
        const __int128 p = static_cast<__int128>(6 * k + 1) * (12 * k + 1) * (18 * k + 1);
        if (p <= ten_18 && prime(6 * k + 1) && prime(12 * k + 1) && prime(18 * k + 1)) {
            return static_cast<std::int64_t>(p);
        }
    }
}

std::int64_t next_prime(std::int64_t n) {
    while (!prime(n)) ++n;
    return n;
}

// euler_power for z from `from` to `to` against the 128-bit power; the count
// of mismatches, the first few reported.
int mismatches(std::int64_t p, std::int64_t h, std::int64_t from, std::int64_t to) {
    int wrong = 0;
    for (std::int64_t z = from; z <= to; ++z) {
        const std::int64_t got = rootmod::euler_power(z, h, p).value();
        const std::int64_t expected = exact::power(z, h, p);
        if (got != expected && ++wrong <= 5) {
            ADD_FAILURE() << z << "^" << h << " mod " << p << ": got " << got << ", expected " << expected;
        }
    }
    return wrong;
}

class EulerPower : public ::testing::Test {
protected:
    void SetUp() override { establish_evaluation_settings(); }
};

TEST_F(EulerPower, EveryCandidateTheSieveHandlesForTheLongestSearch) {
    // From the first candidate through the sieve's bound (2^21) and past it.
    const std::int64_t p = largest_chernick_number();
    EXPECT_EQ(mismatches(p, (p - 1) / 2, 10001, (std::int64_t{1} << 21) + 1000), 0);
}

TEST_F(EulerPower, TheLongestSearchUpTo10To18) {
    // 816649 * 933313 * 1049977: each factor less one divides (p-1)/2, so
    // every candidate below the smallest factor gives 1, and the search ends
    // at 816649, later than for any other p up to 10^18.
    const std::int64_t p = 816649LL * 933313 * 1049977;
    const std::int64_t h = (p - 1) / 2;
    ASSERT_EQ(p, 800281054193902849LL);
    EXPECT_EQ(mismatches(p, h, 10001, 816649 + 1000), 0);
    std::int64_t first_not_one = 10001;
    while (exact::power(first_not_one, h, p) == 1) ++first_not_one;
    EXPECT_EQ(first_not_one, 816649);
}

TEST_F(EulerPower, ModuliOfEachRegimePrimeCompositeAndPrimePower) {
    const std::int64_t moduli[] = {
        next_prime(ten_18 - 1000),    // a prime of 18 digits: powers of 1 and p - 1
        next_prime(1000000000039LL),  // just above 10^12, and just below 10^12 and 10^9
        next_prime(999999000000LL),   //
        next_prime(999990000),        //
        chernick_numbers(1, 1)[0],    // 7 * 13 * 19: candidates that share its factors
        10007LL * 10007,              // z^h = 0 for the multiples of 10007
        10267LL * 10267 * 10267,      // a prime power whose prime is a candidate
        1000003LL * 1000003,          // a square with a prime beyond the kept ones
        561,                          // Carmichael
        3215031751LL,                 // strong pseudoprime to 2, 3, 5, 7
        999999999989LL * 999983,      // two large primes
        3,
    };
    for (std::int64_t p : moduli) {
        SCOPED_TRACE(p);
        EXPECT_EQ(mismatches(p, (p - 1) / 2, 10001, 80000), 0);
    }
}

TEST_F(EulerPower, SearchesAgainAndInTurnKeepNothingWrong) {
    // Two moduli in turn, another exponent, and a search that starts afresh
    // behind the segment sieved last: the kept powers are those of the
    // modulus and exponent asked for.
    const std::int64_t p = chernick_numbers(1001, 1)[0];
    const std::int64_t q = next_prime(ten_18 / 3);
    EXPECT_EQ(mismatches(p, (p - 1) / 2, 10001, 50000), 0);
    EXPECT_EQ(mismatches(q, (q - 1) / 2, 10001, 30000), 0);
    EXPECT_EQ(mismatches(p, (p - 1) / 2, 10001, 60000), 0);
    EXPECT_EQ(mismatches(p, 12345, 40000, 45000), 0);
    EXPECT_EQ(mismatches(p, (p - 1) / 2, 200000, 201000), 0);
    EXPECT_EQ(mismatches(p, (p - 1) / 2, 10001, 11000), 0);
}

// ---- sqrt_mod's screens with the powers from the factors and without.

struct Run {
    int code = 0;
    Rows rows;
};

std::int64_t run_a, run_p;

Run run_sqrt_mod(std::int64_t a, std::int64_t p, bool from_factors) {
    run_a = a;
    run_p = p;
    rootmod::powers_from_factors = from_factors;
    Run run;
    run.code = run_scripted(
        [] {
            rootmod::show_work = true;
            rootmod::sqrt_mod(run_a, run_p);
        },
        "");
    rootmod::powers_from_factors = true;
    run.rows = recorded::transcript();
    return run;
}

// The rows of the plain run, for a look at where its search ended.
Rows expect_same_screens(std::int64_t a, std::int64_t p) {
    const Run plain = run_sqrt_mod(a, p, false);
    const Run factored = run_sqrt_mod(a, p, true);
    EXPECT_EQ(factored.code, plain.code) << "a = " << a << ", p = " << p;
    EXPECT_EQ(factored.rows, plain.rows) << "a = " << a << ", p = " << p;
    return plain.rows;
}

// The smallest candidate at which the plain search's stop or non-residue
// stands, from its screen: the number after "because " or before " is a".
bool searched_past(const Rows& rows, std::int64_t z) {
    for (const std::string& row : rows) {
        for (const std::string& lead : {std::string("because "), std::string()}) {
            if (row.rfind(lead, 0) != 0) continue;
            const std::size_t end = row.find_first_not_of("0123456789", lead.size());
            if (end == lead.size() || end == std::string::npos) continue;
            if (row.compare(end, 2, "^(") != 0 && row.compare(end, 5, " is a") != 0) continue;
            if (std::stoll(row.substr(lead.size(), end - lead.size())) > z) return true;
        }
    }
    return false;
}

TEST(EulerPowerScreens, CompositesWhoseSearchRunsLong) {
    // Absolute Euler pseudoprimes in each regime, their searches ending at
    // smallest factors from about 10^4 to 10^5; a = 4, a square, and 7.
    std::vector<std::int64_t> moduli = chernick_numbers(1700, 3);  // about 10^13
    for (std::int64_t k : {2500, 8000, 17000}) {
        for (std::int64_t p : chernick_numbers(k, 1)) moduli.push_back(p);
    }
    int long_searches = 0;
    for (std::int64_t p : moduli) {
        expect_same_screens(4, p);
        if (searched_past(expect_same_screens(7, p), 10257)) ++long_searches;
    }
    // Every one of them reaches the factored candidates.
    EXPECT_EQ(long_searches, static_cast<int>(moduli.size()));
}

TEST(EulerPowerScreens, CarmichaelNumbersPseudoprimesAndProductsOfPrimes) {
    std::vector<std::int64_t> moduli;
    // Carmichael numbers below 2*10^6 by Korselt's criterion: squarefree,
    // odd, at least three factors, each factor less one dividing p - 1.
    for (std::int64_t n = 561; n < 2000000; n += 2) {
        std::int64_t rest = n;
        int factors = 0;
        bool korselt = true;
        for (std::int64_t q = 3; q * q <= rest && korselt; q += 2) {
            if (rest % q != 0) continue;
            rest /= q;
            ++factors;
            korselt = rest % q != 0 && (n - 1) % (q - 1) == 0;
        }
        if (rest > 1) {
            ++factors;
            korselt = korselt && (n - 1) % (rest - 1) == 0;
        }
        if (korselt && factors >= 3) moduli.push_back(n);
    }
    EXPECT_EQ(moduli.size(), 55U);  // the count below 2*10^6
    // Strong pseudoprimes to base 2 below 10^6.
    for (std::int64_t n = 2047; n < 1000000; n += 2) {
        if (prime(n)) continue;
        std::int64_t d = n - 1;
        int s = 0;
        for (; d % 2 == 0; d /= 2) ++s;
        std::int64_t y = exact::power(2, d, n);
        bool strong = y == 1 || y == n - 1;
        for (int i = 1; i < s && !strong; ++i) strong = (y = exact::product(y, y, n)) == n - 1;
        if (strong) moduli.push_back(n);
    }
    // Products of two and three primes whose smallest factor the search can
    // reach, below, at and beyond where the factored candidates begin.
    for (std::int64_t q : {10007LL, 10253LL, 10259LL, 65537LL, 524287LL}) {
        moduli.push_back(q * next_prime(ten_18 / q / 2));
        moduli.push_back(q * next_prime(q + 2) * next_prime(q * 3));
    }
    for (std::int64_t p : moduli) {
        for (std::int64_t a : {2LL, 3LL, 10LL}) expect_same_screens(a, p);
        if (::testing::Test::HasFailure()) return;
    }
}

// ---- Ctrl-Break in the search from the factors, which is through too soon
// for a real terminal to meet it: a display that takes a Ctrl-Break at the
// first look for one once the search has begun (after the "Then" line,
// which is the last thing written before it, as its marks tell).

class BreakInTheSearch final : public Display, public MarkSink {
public:
    void row_changed(int, int, int, const unsigned char*, bool) override {}
    void scrolled() override {}
    void cleared() override {}
    void bell() override {}
    void cursor(int, int) override {}
    int read_key(KeyFor, int) override { throw ProgramEnd{-1, {}, "no keys"}; }
    bool break_typed() override {
        if (searching_) ++looks_in_search_;
        return searching_;
    }
    void mark(const Mark& mark) override {
        if (mark.kind == Mark::Kind::text) {
            text_ += mark.text;
            then_row_ = then_row_ || mark.text.rfind("Then ", 0) == 0;
        }
        if (mark.kind == Mark::Kind::line_end) {
            text_ += '\n';
            searching_ = then_row_;
        }
    }
    void ended(const ProgramEnd&) override {}
    void close(const std::string&) override {}

    int looks_in_search() const { return looks_in_search_; }
    const std::string& text() const { return text_; }

private:
    bool then_row_ = false, searching_ = false;
    int looks_in_search_ = 0;
    std::string text_;
};

TEST(EulerPowerBreak, CtrlBreakEndsTheSearchFromTheFactorsWhereItStands) {
    // The largest Chernick number up to 10^18, whose search runs to 548827.
    static const std::int64_t p = largest_chernick_number();
    for (std::int64_t a : {4, 7}) {
        static std::int64_t run_a_now;
        run_a_now = a;
        BreakInTheSearch display;
        const ProgramEnd end = run_on(display, display, [] {
            rootmod::show_work = true;
            rootmod::sqrt_mod(run_a_now, p);
        });
        EXPECT_EQ(end.code, 255) << display.text();
        EXPECT_EQ(display.looks_in_search(), 1);
        // Ended in the search: no stop, no non-residue.
        EXPECT_EQ(display.text().find("composite"), std::string::npos) << display.text();
        EXPECT_EQ(display.text().find("nonresidue"), std::string::npos) << display.text();
    }
}

}  // namespace
