// The sheets' selection arithmetic: the primality test against a sieve and
// against composites built to fool weaker tests, and the generator's own
// integer mapping, whose values every platform must draw alike.
#include "rootmod/exercises.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/exercises/draws.hpp"

namespace {

using u64 = std::uint64_t;

TEST(Primality, AgreesWithASieveToTenMillion) {
    constexpr u64 limit = 10000000;
    std::vector<bool> composite(limit + 1, false);
    composite[0] = composite[1] = true;
    for (u64 i = 2; i * i <= limit; ++i)
        if (!composite[i])
            for (u64 j = i * i; j <= limit; j += i) composite[j] = true;
    u64 wrong = 0, primes = 0;
    for (u64 n = 0; n <= limit; ++n) {
        if (rootmod::is_prime(n) == composite[n]) ++wrong;
        primes += !composite[n];
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(primes, 664579u);  // pi(10^7)
}

// The odd composites below 10^6 that pass the strong test to base 2, found
// by sieving: 46 of them, the first being 2047 = 23*89. Each must fail the
// full test, and each is found by the sieve's own plain check of the test's
// definition.
TEST(Primality, RejectsTheStrongPseudoprimesToBaseTwo) {
    constexpr u64 limit = 1000000;
    std::vector<bool> composite(limit, false);
    for (u64 i = 2; i * i < limit; ++i)
        if (!composite[i])
            for (u64 j = i * i; j < limit; j += i) composite[j] = true;
    std::vector<u64> found;
    for (u64 n = 9; n < limit; n += 2) {
        if (!composite[n]) continue;
        // 2^(n-1) = 1 with each square root on the way down 1 until one is -1.
        u64 d = n - 1;
        int s = 0;
        while (d % 2 == 0) {
            d /= 2;
            ++s;
        }
        u64 x = 1, b = 2;
        for (u64 e = d; e > 0; e >>= 1) {
            if (e & 1) x = x * b % n;
            b = b * b % n;
        }
        bool strong = x == 1 || x == n - 1;
        for (int i = 1; i < s && !strong; ++i) {
            x = x * x % n;
            strong = x == n - 1;
        }
        EXPECT_EQ(rootmod::is_strong_probable_prime(n, 2), strong) << n;
        if (strong) found.push_back(n);
    }
    ASSERT_EQ(found.size(), 46u);
    EXPECT_EQ((std::vector<u64>(found.begin(), found.begin() + 5)),
              (std::vector<u64>{2047, 3277, 4033, 4681, 8321}));
    for (u64 n : found) EXPECT_FALSE(rootmod::is_prime(n)) << n;
}

// Composites that pass the strong test to many bases: all of 2, 3, 5, 7
// (3215031751 = 151*751*28351), all of the first nine primes
// (3825123056546413051, which the bases 29 and 31 pass too).
TEST(Primality, RejectsStrongPseudoprimesToSeveralBases) {
    for (u64 base : {2u, 3u, 5u, 7u}) EXPECT_TRUE(rootmod::is_strong_probable_prime(3215031751u, base));
    EXPECT_EQ(3215031751u, u64{151} * 751 * 28351);
    EXPECT_FALSE(rootmod::is_prime(3215031751u));
    const u64 n = 3825123056546413051u;
    for (u64 base : {2u, 3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u, 31u})
        EXPECT_TRUE(rootmod::is_strong_probable_prime(n, base)) << base;
    EXPECT_FALSE(rootmod::is_prime(n));
    // The largest primes of 63 and 64 bits, and their odd neighbours.
    EXPECT_TRUE(rootmod::is_prime(9223372036854775783u));
    EXPECT_TRUE(rootmod::is_prime(18446744073709551557u));
    EXPECT_FALSE(rootmod::is_prime(18446744073709551559u));  // 41 * 163 * 269 * ...
    EXPECT_FALSE(rootmod::is_prime(18446744073709551615u));
}

// The Carmichael numbers below 10^4, held to Korselt's criterion here: each
// squarefree, composite, and p - 1 dividing n - 1 for each prime factor p.
TEST(Primality, RejectsCarmichaelNumbers) {
    for (u64 n : {561u, 1105u, 1729u, 2465u, 2821u, 6601u, 8911u}) {
        u64 rest = n;
        int factors = 0;
        for (u64 p = 2; p <= rest; ++p) {
            if (rest % p != 0) continue;
            rest /= p;
            ++factors;
            EXPECT_NE(rest % p, 0u) << n << " is squarefree";
            EXPECT_EQ((n - 1) % (p - 1), 0u) << n << ": " << p << " - 1 divides n - 1";
        }
        EXPECT_GE(factors, 3) << n;
        EXPECT_FALSE(rootmod::is_prime(n)) << n;
    }
}

// The generator's first values for a seed, and its ranges: fixed here so
// that a platform drawing differently fails (the sheets' golden files catch
// the same at the end).
TEST(Draws, GivesTheSameValuesEverywhere) {
    Draws draws(0);
    // splitmix64's published first outputs for the seed 0.
    EXPECT_EQ(draws.next(), 0xe220a8397b1dcdafu);
    EXPECT_EQ(draws.next(), 0x6e789e6aa1b965f4u);
    EXPECT_EQ(draws.next(), 0x06c45d188009454fu);
    Draws range(12345);
    std::vector<std::int64_t> seen(7, 0);
    for (int i = 0; i < 7000; ++i) {
        std::int64_t v = range.between(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        ++seen[static_cast<std::size_t>(v + 3)];
    }
    for (std::int64_t count : seen) EXPECT_GT(count, 800);
    Draws full(1);
    EXPECT_EQ(full.between(INT64_MIN, INT64_MAX),
              static_cast<std::int64_t>((u64{1} << 63) + Draws(1).next()));
}

}  // namespace
