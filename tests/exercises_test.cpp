// The sheets' selection arithmetic: the primality test against a sieve and
// against composites built to fool weaker tests; the course of the method
// worked out beforehand against the program's own runs; the composites built
// to take each diagnosis, against exact powers, an independent order and the
// program; and the generator's own integer mapping, whose values every
// platform must draw alike.
#include "rootmod/exercises.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/exercises/draws.hpp"
#include "common/exercises/exercise.hpp"
#include "common/program/runner.hpp"
#include "common/program/worked_example.hpp"
#include "mulwalk/exercises.hpp"
#include "mulwalk/walkthrough.hpp"
#include "rootmod/exercise_numbers.hpp"
#include "rootmod/rootmod.hpp"
#include "tests/support/exact128.hpp"
#include "tests/support/recording.hpp"

namespace {

using u64 = std::uint64_t;
using rootmod::Path;

// What rootmod shows for a and p, its rows joined by line ends, and how the
// run ended.
struct Shown {
    std::string text;
    Outcome outcome;
};
Shown rootmod_run(u64 a, u64 p) {
    recording().start(std::to_string(a) + "\r" + std::to_string(p) + "\r");
    const ProgramEnd end = run_on(recording(), rootmod::run);
    Shown shown{{}, end.outcome};
    for (const std::string& row : recorded::transcript()) shown.text += row + "\n";
    return shown;
}

// Whether the program's run on a and p ends where `path` ends.
bool takes(Path path, u64 a, u64 p) { return rootmod::ends_as(path, rootmod_run(a, p).outcome, a); }

// The rows of its table of passes after the first (0 without a table).
int table_passes(const std::string& text) {
    std::size_t at = text.find("       n   k   k'");
    if (at == std::string::npos) return 0;
    at = text.find("\n\n", at) + 2;
    int rows = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string row = text.substr(at, end - at);
        if (row.empty() || row.find_first_not_of("0123456789 ") != std::string::npos) break;
        ++rows;
    }
    return rows > 0 ? rows - 1 : 0;
}

// The order of x modulo the prime q, by the factors of q - 1 found by trial
// division: the reference the composites' construction is held to.
u64 order_of(u64 x, u64 q) {
    u64 order = q - 1, rest = q - 1;
    for (u64 f = 2; f * f <= rest || rest > 1; ++f) {
        if (f * f > rest) f = rest;
        if (rest % f != 0) continue;
        while (rest % f == 0) rest /= f;
        while (order % f == 0 &&
               exact::power(static_cast<std::int64_t>(x), static_cast<std::int64_t>(order / f),
                            static_cast<std::int64_t>(q)) == 1)
            order /= f;
    }
    return order;
}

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

// Each tier of bases ends at the least odd composite that passes them all
// (OEIS A014233): there the test takes more bases and still finds it. Over
// random numbers of every size it agrees with the reference's twelve bases.
TEST(Primality, EachSetOfBasesEndsAtItsLeastPseudoprime) {
    struct Tier {
        u64 pseudoprime;
        int bases;
    };
    const u64 primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23};
    for (Tier tier :
         {Tier{2047, 1}, Tier{1373653, 2}, Tier{25326001, 3}, Tier{3215031751, 4}, Tier{2152302898747, 5},
          Tier{3474749660383, 6}, Tier{341550071728321, 8}, Tier{3825123056546413051u, 9}}) {
        for (int i = 0; i < tier.bases; ++i)
            EXPECT_TRUE(rootmod::is_strong_probable_prime(tier.pseudoprime, primes[i])) << tier.pseudoprime;
        EXPECT_FALSE(rootmod::is_prime(tier.pseudoprime)) << tier.pseudoprime;
    }
    Draws draws(27);
    int primes_found = 0;
    for (int bits = 8; bits <= 64; ++bits)
        for (int i = 0; i < 3000; ++i) {
            u64 n = (draws.next() >> (64 - bits)) | 1;
            ASSERT_EQ(rootmod::is_prime(n), exact::is_prime(n)) << n;
            primes_found += exact::is_prime(n);
        }
    EXPECT_GT(primes_found, 3000);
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

// The course worked out beforehand ends where the program's run ends, with
// its z and its passes: a case of each path, then random a and p of many sizes,
// primes and odd numbers alike.
TEST(Course, EndsWhereTheProgramEnds) {
    struct Case {
        u64 a, p;
        Path path;
        int passes;
    };
    for (Case c :
         {Case{2, 17, Path::root_by_passes, 2}, Case{10, 13, Path::root_by_passes, 1},
          Case{3, 11, Path::root_at_once, 0}, Case{1, 13, Path::root_at_once, 0},
          Case{2, 13, Path::no_root, 0}, Case{2, 3, Path::no_root, 0}, Case{5, 15, Path::euler, 0},
          Case{2, 91, Path::fermat, 0}, Case{3, 91, Path::roots_of_one, 0}, Case{5, 25, Path::other, 0}}) {
        rootmod::Course course = rootmod::course_of(c.a, c.p);
        EXPECT_EQ(course.path, c.path) << c.a << " " << c.p;
        EXPECT_EQ(course.passes, c.passes) << c.a << " " << c.p;
    }
    Draws draws(2026);
    std::set<Path> seen;
    for (int digits : {1, 2, 3, 4, 5, 7, 9, 12, 15, 18}) {
        rootmod::Range range = rootmod::range_of(digits);
        for (int i = 0; i < 40; ++i) {
            u64 p = draws.within(range.low, range.high) | 1;
            if (i % 2 == 0)
                while (!exact::is_prime(p)) p = draws.within(range.low, range.high) | 1;
            u64 a = draws.within(1, p - 1);
            rootmod::Course course = rootmod::course_of(a, p);
            const Shown shown = rootmod_run(a, p);
            const std::string& text = shown.text;
            if (course.path == Path::other) {
                for (Path path :
                     {Path::root_at_once, Path::no_root, Path::euler, Path::fermat, Path::roots_of_one})
                    EXPECT_FALSE(rootmod::ends_as(path, shown.outcome, a)) << a << " " << p << "\n" << text;
            } else {
                ASSERT_TRUE(rootmod::ends_as(course.path, shown.outcome, a)) << a << " " << p << "\n" << text;
            }
            // The two ways to a root: with a table of passes or without.
            const bool table = text.find("       n   k   k'") != std::string::npos;
            if (course.path == Path::root_at_once || course.path == Path::root_by_passes) {
                EXPECT_EQ(table, course.path == Path::root_by_passes) << a << " " << p;
            }
            EXPECT_EQ(course.passes, table_passes(text)) << a << " " << p;
            if (course.z != 0) {
                EXPECT_NE(text.find("z = " + std::to_string(course.z) + ","), std::string::npos);
            }
            seen.insert(course.path);
        }
    }
    EXPECT_GE(seen.size(), 4u);  // roots both ways, no root, Euler's stops at least
}

// The composites built to get past Euler's criterion at z = 10001, for every
// size from 5 digits and n - 1 = 2^k*m with k from 1 to 3: in the range, a
// product of distinct primes each of which 10001 has order 2^k*j modulo (j
// odd, dividing n - 1), so that 10001^((n-1)/2) = -1; then the program stops
// at Fermat's theorem for its Fermat witness, prime to n, and at a square
// root of 1 for its other witness.
TEST(Composites, BuiltToGetPastEulersCriterion) {
    for (int digits = 5; digits <= 18; ++digits)
        for (int k = 1; k <= 3; ++k) {
            if (digits <= 6 && k > 1) continue;  // too few of them there
            std::set<u64> made;
            for (u64 seed = 0; seed < 4; ++seed) {
                Draws draws(seed * 100 + static_cast<u64>(digits));
                std::optional<rootmod::Composite> c =
                    rootmod::euler_liar(draws, rootmod::range_of(digits), k);
                ASSERT_TRUE(c) << digits << " digits, k = " << k;
                const u64 n = c->n;
                made.insert(n);
                EXPECT_EQ(std::to_string(n).size(), static_cast<std::size_t>(digits));
                ASSERT_GE(c->factors.size(), 2u);
                ASSERT_LE(c->factors.size(), 4u);
                u64 product = 1;
                for (std::size_t i = 0; i < c->factors.size(); ++i) {
                    const u64 q = c->factors[i];
                    EXPECT_TRUE(exact::is_prime(q)) << q;
                    if (i > 0) {
                        EXPECT_LT(c->factors[i - 1], q);
                    }
                    product *= q;
                    u64 order = order_of(10001 % q, q);
                    u64 j = order >> k;
                    EXPECT_EQ(j << k, order) << q;
                    EXPECT_EQ(j % 2, 1u) << q;
                    EXPECT_EQ((n - 1) % j, 0u) << q << " in " << n;
                }
                EXPECT_EQ(product, n);
                EXPECT_EQ(n % (u64{2} << k), 1 + (u64{1} << k)) << n;
                const auto whole = [](u64 v) { return static_cast<std::int64_t>(v); };
                EXPECT_EQ(exact::power(10001, whole((n - 1) / 2), whole(n)), whole(n - 1)) << n;

                std::optional<u64> fermat = rootmod::fermat_witness(draws, *c);
                ASSERT_EQ(fermat.has_value(), !c->carmichael) << n;
                if (fermat) {
                    EXPECT_EQ(std::gcd(*fermat, n), 1u);
                    EXPECT_NE(exact::power(whole(*fermat), whole(n - 1), whole(n)), 1) << *fermat << " " << n;
                    EXPECT_TRUE(takes(Path::fermat, *fermat, n)) << *fermat << " " << n;
                }
                std::optional<u64> root = rootmod::root_of_one_witness(draws, *c);
                ASSERT_TRUE(root) << n;
                EXPECT_EQ(std::gcd(*root, n), 1u);
                EXPECT_TRUE(takes(Path::roots_of_one, *root, n)) << *root << " " << n;
            }
            EXPECT_GE(made.size(), digits <= 7 ? 2u : 3u) << digits << " digits, k = " << k;
        }
}

// The Carmichael numbers built for Euler's stops, at every size from 5
// digits: three distinct prime factors, each q - 1 dividing n - 1, and the
// program stops at Euler's criterion.
TEST(Composites, CarmichaelNumbersOfEverySize) {
    for (int digits = 5; digits <= 18; ++digits) {
        rootmod::CarmichaelNumbers numbers(rootmod::range_of(digits));
        std::set<u64> made;
        Draws draws(static_cast<u64>(digits));
        for (int i = 0; i < 6; ++i) {
            std::optional<rootmod::Composite> c = numbers.draw(draws);
            ASSERT_TRUE(c) << digits;
            const u64 n = c->n;
            made.insert(n);
            EXPECT_EQ(std::to_string(n).size(), static_cast<std::size_t>(digits));
            ASSERT_EQ(c->factors.size(), 3u);
            EXPECT_EQ(c->factors[0] * c->factors[1] * c->factors[2], n);
            for (std::size_t f = 0; f < 3; ++f) {
                EXPECT_TRUE(exact::is_prime(c->factors[f])) << c->factors[f];
                EXPECT_EQ((n - 1) % (c->factors[f] - 1), 0u) << n;
                if (f > 0) {
                    EXPECT_LT(c->factors[f - 1], c->factors[f]);
                }
            }
            EXPECT_TRUE(c->carmichael);
            u64 a = 2;
            while (rootmod::course_of(a, n).path != Path::euler) ++a;
            EXPECT_TRUE(takes(Path::euler, a, n)) << a << " " << n;
        }
        EXPECT_GE(made.size(), digits < 7 ? 2u : 4u) << digits;
    }
}

// Up to 4 digits every odd composite is tried: those the search gets past,
// and the Carmichael numbers whose search stops, as an independent scan
// found them.
TEST(Composites, AllTheSmallOnes) {
    auto numbers = [](const std::vector<rootmod::Composite>& some) {
        std::vector<u64> found;
        for (const rootmod::Composite& c : some) found.push_back(c.n);
        return found;
    };
    EXPECT_EQ(numbers(rootmod::small_composites(rootmod::range_of(1)).passing), std::vector<u64>{});
    EXPECT_EQ(numbers(rootmod::small_composites(rootmod::range_of(2)).passing), std::vector<u64>{91});
    EXPECT_EQ(numbers(rootmod::small_composites(rootmod::range_of(3)).passing), std::vector<u64>{259});
    EXPECT_EQ(numbers(rootmod::small_composites(rootmod::range_of(4)).passing),
              (std::vector<u64>{1991, 3367, 7107, 9919}));
    EXPECT_EQ(numbers(rootmod::small_composites(rootmod::range_of(3)).carmichael), std::vector<u64>{561});
    EXPECT_EQ(numbers(rootmod::small_composites(rootmod::range_of(4)).carmichael),
              (std::vector<u64>{1105, 1729, 2465, 2821, 6601, 8911}));
}

// The sizes of a range spread evenly, smallest first; the sheet's order by
// rank keeps equal ranks as chosen.
TEST(Sheets, SpreadSizesAndOrderByRank) {
    Request request;
    request.count = 10;
    request.low_digits = 5;
    request.high_digits = 8;
    EXPECT_EQ(spread_sizes(request), (std::vector<int>{5, 5, 6, 6, 6, 7, 7, 7, 8, 8}));
    request.count = 3;
    request.high_digits = 18;
    EXPECT_EQ(spread_sizes(request), (std::vector<int>{5, 12, 18}));
    request.count = 1;
    EXPECT_EQ(spread_sizes(request), std::vector<int>{5});
    std::vector<Exercise> exercises(4);
    exercises[0].rank = {2, 0, 5};
    exercises[1].rank = {0, 0, 9};
    exercises[2].rank = {1, 3, 5};
    exercises[3].rank = {0, 0, 9};
    exercises[1].note = "first";
    exercises[3].note = "second";
    Draws draws(0);
    put_in_order(exercises, false, draws);
    EXPECT_EQ(exercises[0].note, "first");
    EXPECT_EQ(exercises[1].note, "second");
    EXPECT_EQ(exercises[2].rank[0], 1);
    EXPECT_EQ(exercises[3].rank[0], 2);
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

// The prime factors of every n below 10^6 as trial division finds them, of
// products of two and three random primes up to 10^18 (the hardest for
// Pollard's rho: two primes near 10^9) and of prime powers.
TEST(Factors, OfEveryKindOfNumber) {
    for (u64 n = 1; n < 1000000; n += n < 20000 ? 1 : 97)
        ASSERT_EQ(rootmod::factors_of(n), rootmod::small_factors(n)) << n;
    Draws draws(77);
    auto prime_near = [&draws](u64 low, u64 high) {
        u64 q = draws.within(low, high) | 1;
        while (!exact::is_prime(q)) q += 2;
        return q;
    };
    for (int i = 0; i < 60; ++i) {
        std::vector<u64> primes = {prime_near(100000000, 999999999), prime_near(100000000, 999999999)};
        if (i % 3 == 0)
            primes = {prime_near(1000, 999999), prime_near(1000, 999999), prime_near(1000, 999999)};
        std::sort(primes.begin(), primes.end());
        u64 n = 1;
        for (u64 q : primes) n *= q;
        EXPECT_EQ(rootmod::factors_of(n), primes) << n;
    }
    EXPECT_EQ(rootmod::factors_of(u64{1000003} * 1000003), (std::vector<u64>{1000003, 1000003}));
    EXPECT_EQ(rootmod::factors_of(u64{1009} * 1009 * 1009 * 1013),
              (std::vector<u64>{1009, 1009, 1009, 1013}));
    EXPECT_EQ(rootmod::factors_of(999999999999999989), std::vector<u64>{999999999999999989});
}

// x^2 = a (mod n) has a solution exactly when some x squares to a: every a
// modulo every n below 2000, against all x.
TEST(Factors, SquareRootsModuloAnyNumber) {
    for (u64 n = 1; n < 2000; ++n) {
        const std::vector<u64> factors = rootmod::factors_of(n);
        std::vector<bool> square(n, false);
        for (u64 x = 0; x < n; ++x) square[x * x % n] = true;
        for (u64 a = 0; a < n; ++a)
            ASSERT_EQ(rootmod::has_square_root(a, factors), square[a]) << a << " mod " << n;
    }
}

// mulwalk's loop makes the passes worked out beforehand: the program's own
// runs at every d, with m from 10^d to the largest, a of every sign and size.
TEST(Loop, PassesWhereTheProgramMakesThem) {
    Draws draws(5);
    for (int d = 1; d <= 9; ++d) {
        std::int64_t root = 1;
        for (int i = 0; i < d; ++i) root *= 10;
        const std::int64_t limit = root * root;
        for (int i = 0; i < 30; ++i) {
            const std::int64_t m = i == 0 ? limit / 3 : i == 1 ? root : draws.between(root, limit / 3);
            const std::int64_t a = i == 0 ? m - 1 : draws.between(-limit, limit);
            const std::string keys =
                std::to_string(d) + "\r" + std::to_string(a) + "\r7\r" + std::to_string(m) + "\r";
            recording().start(keys + std::string(200, ' '));
            run_on(recording(), mulwalk::run);
            int shown = 0;
            for (const std::string& row : recorded::transcript())
                shown += row.starts_with("We divide g into a");
            EXPECT_EQ(mulwalk::loop_passes(d, a, m), shown) << d << " " << a << " " << m;
        }
    }
    EXPECT_EQ(mulwalk::loop_passes(9, 333333333333333332, 333333333333333333), 38);
}

// The answer key of sheets of every size, held against exact arithmetic of
// its own: a root squares to a and is the smaller of the two, p being prime;
// a's lack of a root is Euler's criterion modulo a prime; a composite's
// factors are primes whose product is p, its Carmichael number Korselt's,
// the criterion named the one the method meets first, and x² ≡ a solvable
// modulo p exactly where the key says so; mulwalk's residue is a*b mod m.
namespace key_check {

struct Made {
    std::vector<std::string> answers;
    std::string key;
};

// The exercises of a sheet of ten and their key items, the runs recorded as the sheets record them.
std::vector<Made> sheet_keys(
    const ProgramInfo& program,
    const std::function<std::vector<Exercise>(Draws&, const Request&, const RunAnswers&)>& choose,
    std::string (*key)(const std::vector<std::string>&, const Outcome&), int digits, u64 seed) {
    std::vector<Outcome> outcomes;
    RunAnswers run = [&](const std::vector<std::string>& answers) {
        RecordedRun ran = run_recorded(program, {answers.begin(), answers.end()}, false);
        outcomes.push_back(ran.document.outcome);
        return Run{ran.document.outcome, outcomes.size() - 1};
    };
    Request request;
    request.count = 10;
    request.low_digits = request.high_digits = digits;
    Draws draws(seed);
    std::vector<Made> made;
    for (const Exercise& e : choose(draws, request, run))
        made.push_back({e.answers, key(e.answers, outcomes[e.run.id])});
    return made;
}

std::int64_t whole(u64 v) { return static_cast<std::int64_t>(v); }

// Whether some x squares to a modulo q^e: by every x where q^e is small, by
// Euler's criterion modulo a prime.
bool square_modulo(u64 a, u64 q, int e) {
    u64 power = 1;
    for (int i = 0; i < e; ++i) power *= q;
    a %= power;
    if (power <= 1000000) {
        for (u64 x = 0; x < power; ++x)
            if (static_cast<u64>(exact::product(whole(x), whole(x), whole(power))) == a) return true;
        return false;
    }
    EXPECT_EQ(e, 1) << "a large prime power " << q << "^" << e;
    return a == 0 || exact::power(whole(a), whole((q - 1) / 2), whole(q)) == 1;
}

// The program's first stop on composite p after a's first approximation: the
// search's candidates from 10001 until one is no quadratic residue.
bool search_stops_at_euler(u64 p) {
    for (u64 z = 10001; z < 10001 + 1000000; ++z) {
        const u64 w = static_cast<u64>(exact::power(whole(z), whole((p - 1) / 2), whole(p)));
        if (w == 0 || w == 1) continue;
        return w != p - 1;
    }
    ADD_FAILURE() << "no end of the search modulo " << p;
    return false;
}

void check_rootmod(const Made& made, const std::string& where) {
    const u64 a = std::stoull(made.answers[0]), p = std::stoull(made.answers[1]);
    std::smatch m;
    static const std::regex root(R"(^\$x ≡ (±?)(\d+) \(mod (\d+)\)\$$)");
    static const std::regex no_root(
        R"(^No root: \$(\d+)\$ is a quadratic nonresidue of \$(\d+)\$, as \$(\d+)\^\(\(p-1\)/2\) ≡ -1 \(mod (\d+)\)\$\.$)");
    static const std::regex composite(
        R"(^\$p = (\d+) = ([\d∙]+)\$(, a Carmichael number,)? is composite, shown by (Euler's criterion|Fermat's little theorem|a square root of \$1\$ other than \$±1\$)(; \$x² ≡ (\d+) \(mod (\d+)\)\$ is solvable all the same)?\.$)");
    if (std::regex_match(made.key, m, root)) {
        const u64 x = std::stoull(m[2]);
        EXPECT_EQ(std::stoull(m[3]), p) << where;
        EXPECT_TRUE(exact::is_prime(p)) << where;
        EXPECT_EQ(static_cast<u64>(exact::product(whole(x), whole(x), whole(p))), a % p) << where;
        EXPECT_LE(2 * x, p) << where << ": the smaller root";
        EXPECT_EQ(m[1] == "±", x != 0 && 2 * x != p) << where;
    } else if (std::regex_match(made.key, m, no_root)) {
        EXPECT_EQ(m[1], made.answers[0]) << where;
        EXPECT_EQ(m[2], made.answers[1]) << where;
        EXPECT_TRUE(exact::is_prime(p)) << where;
        EXPECT_EQ(exact::power(whole(a), whole((p - 1) / 2), whole(p)), whole(p - 1)) << where;
    } else if (std::regex_match(made.key, m, composite)) {
        EXPECT_EQ(std::stoull(m[1]), p) << where;
        EXPECT_FALSE(exact::is_prime(p)) << where;
        std::vector<u64> factors;
        const std::string product = m[2];
        for (std::size_t at = 0; at < product.size();) {
            std::size_t end = product.find("∙", at);
            if (end == std::string::npos) end = product.size();
            factors.push_back(std::stoull(product.substr(at, end - at)));
            at = end == product.size() ? end : end + std::string("∙").size();
        }
        unsigned __int128 n = 1;
        bool squarefree = true, korselt = factors.size() >= 2;
        for (std::size_t i = 0; i < factors.size(); ++i) {
            EXPECT_TRUE(exact::is_prime(factors[i])) << where << ": " << factors[i];
            n *= factors[i];
            squarefree = squarefree && (i == 0 || factors[i] != factors[i - 1]);
            korselt = korselt && (p - 1) % (factors[i] - 1) == 0;
        }
        EXPECT_TRUE(n == p) << where << ": the product of the factors";
        EXPECT_EQ(m[3].matched, squarefree && korselt) << where << ": a Carmichael number";
        const std::string criterion = m[4];
        if (criterion == "Euler's criterion") {
            EXPECT_TRUE(search_stops_at_euler(p)) << where;
        } else {
            EXPECT_FALSE(search_stops_at_euler(p)) << where;
            if (criterion == "Fermat's little theorem") {
                EXPECT_NE(exact::power(whole(a), whole(p - 1), whole(p)), 1) << where;
            } else {
                EXPECT_GE(std::set<u64>(factors.begin(), factors.end()).size(), 2u)
                    << where << ": roots of 1 besides ±1";
                EXPECT_EQ(exact::power(whole(a), whole(p - 1), whole(p)), 1)
                    << where << ": past Fermat's theorem";
            }
        }
        bool solvable = true;
        for (std::size_t i = 0; i < factors.size();) {
            int e = 0;
            const u64 q = factors[i];
            for (; i < factors.size() && factors[i] == q; ++i) ++e;
            solvable = solvable && square_modulo(a, q, e);
        }
        EXPECT_EQ(m[5].matched, solvable) << where << ": solvable modulo p";
    } else {
        ADD_FAILURE() << where << ": no key item of the kinds a sheet holds: " << made.key;
    }
}

TEST(Keys, RightForEveryExerciseOfEverySize) {
    const ProgramInfo rootmod{"rootmod", "A P", 2, "", rootmod::run};
    std::set<std::string> kinds;
    for (int digits : {1, 2, 4, 5, 9, 13, 18})
        for (u64 seed : {1, 2, 3}) {
            const std::vector<Made> made =
                sheet_keys(rootmod, rootmod::choose_exercises, rootmod::key_item, digits, seed);
            EXPECT_EQ(made.size(), 10u);
            for (const Made& one : made) {
                const std::string where = "rootmod " + one.answers[0] + " " + one.answers[1];
                check_rootmod(one, where);
                kinds.insert(one.key.substr(0, one.key.find_first_of("0123456789")));
                if (one.key.find("solvable") != std::string::npos) kinds.insert("solvable");
            }
        }
    // Every kind of item came up.
    EXPECT_TRUE(kinds.count("$x ≡ ±") && kinds.count("No root: $") && kinds.count("$p = ") &&
                kinds.count("solvable"))
        << kinds.size();
    const ProgramInfo mulwalk{"mulwalk", "D A B M", 4, "", mulwalk::run};
    for (int digits : {1, 2, 5, 9})
        for (u64 seed : {1, 2}) {
            for (const Made& one :
                 sheet_keys(mulwalk, mulwalk::choose_exercises, mulwalk::key_item, digits, seed)) {
                std::smatch m;
                static const std::regex residue(R"(^\$(-?\d+)\*(-?\d+) ≡ (\d+) \(mod (\d+)\)\$$)");
                ASSERT_TRUE(std::regex_match(one.key, m, residue)) << one.key;
                EXPECT_EQ(m[1], one.answers[1]);
                EXPECT_EQ(m[2], one.answers[2]);
                EXPECT_EQ(m[4], one.answers[3]);
                EXPECT_EQ(std::stoll(m[3]),
                          exact::product(std::stoll(one.answers[1]), std::stoll(one.answers[2]),
                                         std::stoll(one.answers[3])))
                    << one.key;
            }
        }
}

}  // namespace key_check

}  // namespace
