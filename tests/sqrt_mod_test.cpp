// sqrt_mod with its trace off, against exact 128-bit arithmetic: roots for
// residues modulo primes of every size, the nonresidue stop, and for
// composite moduli a sound diagnosis (or a root that checks) on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/numbers/whole.hpp"
#include "rootmod/euler_power.hpp"
#include "rootmod/rootmod.hpp"
#include "tests/support/exact128.hpp"
#include "tests/support/scripted.hpp"

namespace {

using Rows = std::vector<std::string>;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

// ---- Exact reference arithmetic (tests/support/exact128.hpp), on the
// unsigned values these tests hold; every modulus here is below 2^63.

u64 mul(u64 x, u64 y, u64 n) {
    return static_cast<u64>(exact::product(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y),
                                           static_cast<std::int64_t>(n)));
}

u64 power(u64 base, u64 e, u64 n) {
    return static_cast<u64>(exact::power(static_cast<std::int64_t>(base), static_cast<std::int64_t>(e),
                                         static_cast<std::int64_t>(n)));
}

using exact::is_prime;

u64 reduce(std::int64_t a, u64 p) {
    return static_cast<u64>(exact::residue(a, static_cast<std::int64_t>(p)));
}

// ---- One call of sqrt_mod, run as a program of its own so that a stop ends
// only this call.

Whole given_a, given_p, returned_root;
bool returned = false;

struct Outcome {
    int code = 0;
    bool returned = false;
    u64 x = 0;
    Rows rows;
};

Outcome call_once(std::int64_t a, std::int64_t p, bool from_factors) {
    given_a = a;
    given_p = p;
    returned = false;
    rootmod::powers_from_factors = from_factors;
    Outcome out;
    out.code = run_scripted(
        [] {
            rootmod::show_work = false;
            returned_root = rootmod::sqrt_mod(given_a, given_p);
            returned = true;
        },
        "");
    rootmod::powers_from_factors = true;
    out.returned = returned;
    out.x = static_cast<u64>(returned_root.value());
    out.rows = recorded::transcript();
    return out;
}

// Every call is made twice, the non-residue search taking its powers from
// the prime factors and from pow_mod alone: both must end the same.
Outcome call_quietly(std::int64_t a, std::int64_t p) {
    const Outcome plain = call_once(a, p, false);
    Outcome out = call_once(a, p, true);
    EXPECT_EQ(out.code, plain.code) << "a = " << a << ", p = " << p;
    EXPECT_EQ(out.returned, plain.returned) << "a = " << a << ", p = " << p;
    EXPECT_EQ(out.x, plain.x) << "a = " << a << ", p = " << p;
    EXPECT_EQ(out.rows, plain.rows) << "a = " << a << ", p = " << p;
    return out;
}

// ---- What a run may end in.

enum class End {
    root,
    nonresidue,
    not_plus_minus_one,
    fermat,
    square_root_of_one,
    wrong_answer,
    order_kept,
    unknown
};

const char* name_of(End end) {
    switch (end) {
    case End::root: return "root";
    case End::nonresidue: return "nonresidue";
    case End::not_plus_minus_one: return "Euler's criterion";
    case End::fermat: return "Fermat";
    case End::square_root_of_one: return "square root of 1";
    case End::wrong_answer: return "wrong answer";
    case End::order_kept: return "order of b kept";
    case End::unknown: return "unknown";
    }
    return "?";
}

std::string text_of(const Rows& rows) {
    std::string text;
    for (const std::string& row : rows) text += "|" + row + "\n";
    return text;
}

// The number that starts at `at` in `row` (0 when there is none).
u64 number_at(const std::string& row, std::size_t at) {
    u64 v = 0;
    for (; at < row.size() && row[at] >= '0' && row[at] <= '9'; ++at)
        v = v * 10 + static_cast<u64>(row[at] - '0');
    return v;
}

// Checks that the run for (a, p), p odd and at least 3, ended soundly, and
// tells how. A root must square to a and be the smaller one; each stop must
// write its lines exactly, and what it states must be true.
End check_end(std::int64_t a_entered, u64 p, const Outcome& out) {
    const u64 a = reduce(a_entered, p);
    const std::string p_text = std::to_string(p);
    const std::string trace =
        "a = " + std::to_string(a_entered) + ", p = " + p_text + "\n" + text_of(out.rows);
    EXPECT_EQ(out.code, 0) << trace;

    if (out.returned) {
        EXPECT_TRUE(out.rows.empty()) << trace;
        EXPECT_LT(out.x, p) << trace;
        EXPECT_EQ(mul(out.x, out.x, p), a) << trace;
        EXPECT_LT(2 * out.x, p) << trace;
        if (a != 0) {
            EXPECT_GE(out.x, 1u) << trace;
        }
        return End::root;
    }

    const Rows& rows = out.rows;
    const std::string composite = "p = " + p_text + " is composite";
    const u64 half = (p - 1) / 2;
    if (rows.size() == 2 && rows[0] == std::to_string(a) + " is a quadratic nonresidue of " + p_text) {
        EXPECT_EQ(rows[1], "(assuming that " + p_text + " really is prime).") << trace;
        // Euler's criterion has shown a to be a nonresidue.
        EXPECT_EQ(power(a, half, p), p - 1) << trace;
        return End::nonresidue;
    }
    if (rows.size() == 3 && rows[0] == composite && rows[2] == "not ±1 (mod p) as it should be.") {
        const u64 z = number_at(rows[1], 8);
        const std::string start = "because " + std::to_string(z) + "^((p-1)/2) ≡ ";
        const u64 w = number_at(rows[1], start.size());
        EXPECT_EQ(rows[1], start + std::to_string(w) + " (mod p),") << trace;
        EXPECT_EQ(power(z, half, p), w) << trace;
        EXPECT_GT(w, 1u) << trace;
        EXPECT_LT(w, p - 1) << trace;
        // The search came upward from 10001 and no earlier candidate ended it.
        EXPECT_GE(z, 10001u) << trace;
        for (u64 earlier = 10001; earlier < z; ++earlier) {
            const u64 v = power(earlier, half, p);
            EXPECT_LE(v, 1u) << trace << "earlier candidate " << earlier;
            if (v > 1) break;
        }
        return End::not_plus_minus_one;
    }
    if (rows.size() == 3 && rows[0] == composite && rows[2] == "not 1 as it should be.") {
        const std::string start = "because " + std::to_string(a) + "^(p-1) ≡ ";
        const u64 u = number_at(rows[1], start.size());
        EXPECT_EQ(rows[1], start + std::to_string(u) + " (mod p),") << trace;
        EXPECT_EQ(power(a, p - 1, p), u) << trace;
        EXPECT_NE(u, 1u) << trace;
        return End::fermat;
    }
    if (rows.size() == 3 && rows[0] == composite && rows[1].rfind("because ", 0) == 0 &&
        rows[1].find("² ≡ 1 (mod p)") != std::string::npos) {
        const u64 u = number_at(rows[1], 8);
        const std::string u_text = std::to_string(u);
        EXPECT_EQ(rows[1], "because " + u_text + "² ≡ 1 (mod p)") << trace;
        EXPECT_EQ(rows[2], "but " + u_text + " is not ≡ ±1 (mod p) as it should be.") << trace;
        EXPECT_EQ(mul(u, u, p), 1u) << trace;
        EXPECT_NE(u, 1u) << trace;
        EXPECT_NE(u, p - 1) << trace;
        return End::square_root_of_one;
    }
    if (rows ==
        Rows{"The algorithm produced an incorrect answer.", "Are you SURE that " + p_text + " is prime?"}) {
        return End::wrong_answer;
    }
    // The table row of the last pass is ended first, trace or no trace.
    if (rows == Rows{"", composite, "because the order of b did not fall,", "as it must when p is prime."}) {
        return End::order_kept;
    }
    ADD_FAILURE() << "no known end\n" << trace;
    return End::unknown;
}

// ---- Primes of every size.

// A random prime in [lo, hi].
u64 random_prime(std::mt19937_64& rng, u64 lo, u64 hi) {
    std::uniform_int_distribution<u64> pick(lo, hi);
    for (;;) {
        const u64 n = pick(rng) | 1;
        if (n <= hi && is_prime(n)) return n;
    }
}

// A random prime q*2^k + 1 up to 10^18 (k <= 54 has some): many passes in the table.
u64 random_prime_with_two_power(std::mt19937_64& rng, int k) {
    const u64 limit = 1000000000000000000ULL;
    const u64 top = (limit - 1) >> k;
    std::uniform_int_distribution<u64> pick(1, top);
    for (;;) {
        const u64 n = (pick(rng) << k) + 1;
        if (is_prime(n)) return n;
    }
}

std::vector<u64> test_primes() {
    std::mt19937_64 rng(20261222);
    std::vector<u64> primes = {3,
                               5,
                               7,
                               11,
                               13,
                               17,
                               97,
                               257,
                               65537,
                               10007,
                               1000000007,
                               999999999989ULL,
                               1000000000039ULL,
                               999999999999999989ULL,
                               180143985094819841ULL};  // the last is 5*2^55 + 1
    // Below and above each size of modulus that the residue arithmetic tells apart.
    u64 lo = 3;
    for (u64 hi = 10; hi <= 1000000000000000000ULL; hi *= 10) {
        for (int i = 0; i < 12; ++i) primes.push_back(random_prime(rng, lo, hi));
        lo = hi;
    }
    for (int k = 2; k <= 54; k += 4) primes.push_back(random_prime_with_two_power(rng, k));
    return primes;
}

TEST(SqrtModPrimes, ReferenceMillerRabinKnowsItsPrimes) {
    // The test's own prime test, checked against trial division and known cases.
    for (u64 n = 0; n < 3000; ++n) {
        bool by_division = n >= 2;
        for (u64 q = 2; q * q <= n && by_division; ++q) by_division = n % q != 0;
        ASSERT_EQ(is_prime(n), by_division) << n;
    }
    EXPECT_TRUE(is_prime(999999999999999989ULL));
    EXPECT_FALSE(is_prime(3215031751ULL));  // a strong pseudoprime to bases 2, 3, 5 and 7
    EXPECT_FALSE(is_prime(999999999999999999ULL));
}

TEST(SqrtModPrimes, SquaresHaveTheSmallerRootThatSquaresBack) {
    std::mt19937_64 rng(17);
    for (u64 p : test_primes()) {
        std::uniform_int_distribution<u64> pick(1, p - 1);
        for (int i = 0; i < 8; ++i) {
            const u64 y = pick(rng);
            const u64 a = mul(y, y, p);
            const Outcome out = call_quietly(static_cast<std::int64_t>(a), static_cast<std::int64_t>(p));
            ASSERT_EQ(check_end(static_cast<std::int64_t>(a), p, out), End::root)
                << "p = " << p << ", y = " << y;
            EXPECT_TRUE(out.x == y || out.x == p - y) << "p = " << p << ", y = " << y;
        }
    }
}

TEST(SqrtModPrimes, RandomAIsRootedExactlyWhenEulerSaysResidue) {
    std::mt19937_64 rng(4);
    std::uniform_int_distribution<std::int64_t> any(-4000000000000000000LL, 4000000000000000000LL);
    int nonresidues = 0;
    for (u64 p : test_primes()) {
        for (int i = 0; i < 8; ++i) {
            const std::int64_t a = any(rng);
            const u64 reduced = reduce(a, p);
            const End expected =
                reduced == 0 || power(reduced, (p - 1) / 2, p) == 1 ? End::root : End::nonresidue;
            const Outcome out = call_quietly(a, static_cast<std::int64_t>(p));
            ASSERT_EQ(check_end(a, p, out), expected) << "a = " << a << ", p = " << p;
            if (expected == End::nonresidue) ++nonresidues;
        }
    }
    EXPECT_GT(nonresidues, 100);
}

TEST(SqrtModPrimes, EveryResidueOfSmallPrimes) {
    // Every a for the primes below 200, so that each small table shape is met.
    for (u64 p = 3; p < 200; p += 2) {
        if (!is_prime(p)) continue;
        for (u64 a = 0; a < p; ++a) {
            const End expected = a == 0 || power(a, (p - 1) / 2, p) == 1 ? End::root : End::nonresidue;
            ASSERT_EQ(check_end(static_cast<std::int64_t>(a), p,
                                call_quietly(static_cast<std::int64_t>(a), static_cast<std::int64_t>(p))),
                      expected)
                << "a = " << a << ", p = " << p;
        }
    }
}

TEST(SqrtModQuiet, OnlyThePassesEndALineWithTheTraceOff) {
    // With passes (2 mod 17), the line end after the last table row is still
    // written; without (1 mod 17) nothing at all.
    struct Case {
        std::int64_t a;
        int row_after;
    };
    for (const Case& c : {Case{2, 2}, Case{1, 1}, Case{13, 2}}) {
        SCOPED_TRACE(c.a);
        const Outcome out = call_quietly(c.a, 17);
        ASSERT_TRUE(out.returned);
        EXPECT_TRUE(out.rows.empty()) << text_of(out.rows);
        EXPECT_EQ(cursor_column(), 1);
        EXPECT_EQ(cursor_row(), c.row_after);
    }
}

TEST(SqrtModQuiet, AnswersAtOnceForTwoAndForZeroResidues) {
    struct Case {
        std::int64_t a, p, x;
    };
    const Case cases[] = {
        {3, 2, 1},
        {-3, 2, 1},
        {4, 2, 0},
        {0, 13, 0},
        {26, 13, 0},
        {-26, 13, 0},
        {8, 4, 0},
        {7, 1, 0},
        {-7, 1, 0},
        {7, -1, 0},
        {0, 999999999999999989LL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("a = " + std::to_string(c.a) + ", p = " + std::to_string(c.p));
        const Outcome out = call_quietly(c.a, c.p);
        EXPECT_EQ(out.code, 0);
        ASSERT_TRUE(out.returned);
        EXPECT_EQ(out.x, static_cast<u64>(c.x));
        EXPECT_TRUE(out.rows.empty()) << text_of(out.rows);
    }
}

TEST(SqrtModQuiet, EvenModulusIsCompositeWhateverItsSize) {
    struct Case {
        std::int64_t p;
        const char* text;  // a 19-digit p is written to 18 significant digits
    };
    const Case cases[] = {
        {4, "4"},
        {6, "6"},
        {1000000, "1000000"},
        {1000000000000000000LL, "1000000000000000000"},
        {-2, "-2"},
        {9223372036854775806LL, "9223372036854775810"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        const Outcome out = call_quietly(1, c.p);
        EXPECT_EQ(out.code, 0);
        EXPECT_FALSE(out.returned);
        const std::string text = c.text;
        EXPECT_EQ(out.rows, (Rows{text + " is composite because " + text + " is even."}));
    }
}

// ---- Composite moduli: every run ends, with a true statement or a root.

TEST(SqrtModComposites, EveryOddCompositeBelowTwentyThousandEndsSoundly) {
    std::mt19937_64 rng(91);
    int ends[8] = {};
    for (u64 p = 9; p < 20000; p += 2) {
        if (is_prime(p)) continue;
        std::uniform_int_distribution<u64> pick(1, p - 1);
        const u64 y = pick(rng);
        const std::int64_t as[] = {
            2, 3, 5, 10, static_cast<std::int64_t>(mul(y, y, p)), static_cast<std::int64_t>(pick(rng))};
        for (std::int64_t a : as) {
            const End end = check_end(a, p, call_quietly(a, static_cast<std::int64_t>(p)));
            ++ends[static_cast<int>(end)];
            if (end == End::unknown) return;
        }
        if (HasFailure()) return;
    }
    // Each diagnosis is met in the sweep, but for a kept order of b, which
    // no modulus this small shows (see the next tests).
    for (End end : {End::root, End::nonresidue, End::not_plus_minus_one, End::fermat, End::square_root_of_one,
                    End::wrong_answer}) {
        EXPECT_GT(ends[static_cast<int>(end)], 0) << name_of(end);
    }
}

TEST(SqrtModComposites, PrimePowersCarmichaelNumbersAndPseudoprimesEndSoundly) {
    const u64 moduli[] = {
        // prime powers
        9,
        27,
        81,
        243,
        59049,
        25,
        125,
        3125,
        49,
        343,
        16807,
        121,
        1331,
        169,
        289,
        4913,
        10007ULL * 10007,
        1000003ULL * 1000003,
        999983ULL * 999983 * 999983,
        65537ULL * 65537 * 65537,
        // Carmichael numbers
        561,
        1105,
        1729,
        2465,
        2821,
        6601,
        8911,
        10585,
        15841,
        29341,
        41041,
        46657,
        52633,
        62745,
        63973,
        75361,
        101101,
        115921,
        126217,
        162401,
        172081,
        188461,
        252601,
        278545,
        294409,
        314821,
        334153,
        340561,
        399001,
        410041,
        449065,
        488881,
        512461,
        9999109081ULL,
        999629786233ULL,
        // strong pseudoprimes to small bases, and products of two large primes
        2047,
        3277,
        4033,
        4681,
        8321,
        25326001,
        3215031751ULL,
        2152302898747ULL,
        3474749660383ULL,
        341550071728321ULL,
        1000000007ULL * 999999937,
        999999999989ULL * 999983,
        // found to keep the order of b in a pass
        148417,
    };
    std::mt19937_64 rng(561);
    for (u64 p : moduli) {
        ASSERT_FALSE(is_prime(p)) << p;
        std::uniform_int_distribution<u64> pick(1, p - 1);
        for (int i = 0; i < 6; ++i) {
            const u64 y = pick(rng);
            const std::int64_t a = static_cast<std::int64_t>(i % 2 == 0 ? mul(y, y, p) : pick(rng));
            ASSERT_NE(check_end(a, p, call_quietly(a, static_cast<std::int64_t>(p))), End::unknown);
        }
        for (std::int64_t a : {1LL, 2LL, 3LL, -1LL}) {
            ASSERT_NE(check_end(a, p, call_quietly(a, static_cast<std::int64_t>(p))), End::unknown);
        }
    }
}

// A pass can leave the order of b where it was when p = q*r with q - 1 =
// 2^e*s and r - 1 = 2^f*s, e < f: modulo q and r the powers of c are the
// same, but b may stand at different places in the two, and cancelling the
// top of its order in one raises it in the other.
TEST(SqrtModComposites, PassesThatKeepTheOrderOfBStopWithTheirStatement) {
    struct Case {
        std::int64_t a, p;
    };
    const Case cases[] = {
        {3, 148417},
        {9, 148417},
        {2, 390937},
        {10, 642001},
        {15, 23679169},
        {2, 27331921},
        {6, 507960001},
        {3, 807115753},
        {2, 10312993153},
        {16, 56560849537},
        {12, 968032287645697},
        {3, 999942944547151153},
        {17, 999809767804779361},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("a = " + std::to_string(c.a) + ", p = " + std::to_string(c.p));
        EXPECT_EQ(check_end(c.a, static_cast<u64>(c.p), call_quietly(c.a, c.p)), End::order_kept);
    }
}

TEST(SqrtModComposites, ProductsOfPrimesWithTheSameOddPartEndSoundly) {
    // The kind of modulus that can keep the order of b, swept: q = 2^e*s + 1
    // and r = 2^f*s + 1 both prime, e < f.
    int kept = 0;
    int moduli = 0;
    for (int e = 1; e <= 14; ++e) {
        for (int f = e + 1; f <= e + 3; ++f) {
            int found = 0;
            for (u64 s = 1; found < 12; s += 2) {
                const u64 q = (s << e) + 1;
                const u64 r = (s << f) + 1;
                if (q * r > 1000000000000ULL) break;
                if (!is_prime(q) || !is_prime(r)) continue;
                ++found;
                ++moduli;
                const u64 p = q * r;
                for (std::int64_t a = 2; a <= 12; ++a) {
                    const End end = check_end(a, p, call_quietly(a, static_cast<std::int64_t>(p)));
                    ASSERT_NE(end, End::unknown);
                    if (end == End::order_kept) ++kept;
                }
            }
        }
    }
    EXPECT_GT(moduli, 300);
    EXPECT_GT(kept, 10);
}

}  // namespace
