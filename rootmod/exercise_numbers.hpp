// The number theory behind a rootmod sheet's choice: primality, the course
// the program's method takes for given a and p, worked out beforehand, and
// composites built to take the paths a sheet shows. All of it is exact 64-bit
// and 128-bit integer arithmetic of its own, apart from the program's
// working values, which it never replaces: every exercise chosen is then run
// through the program itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/exercises/draws.hpp"

namespace rootmod {

using u64 = std::uint64_t;

// The first candidate of the program's search for a non-residue.
inline constexpr u64 first_z = 10001;

// The way a worked example ends.
enum class Path {
    root_at_once,    // a root without a non-residue (b = 1 at once: p = 3 mod 4)
    root_by_passes,  // a root after the table of passes
    no_root,         // a has no square root modulo p (p taken for prime)
    euler,           // p composite, found by Euler's criterion
    fermat,          // p composite, found by Fermat's little theorem
    roots_of_one,    // p composite, found by a square root of 1 other than +-1
    other,           // any other end (an even p, a wrong answer, ...)
};

// a*b mod n and a^e mod n, exact for every n < 2^64 (n > 0). Cost: one
// 128-bit remainder (a 64-bit one below 2^32); O(log e) of them.
u64 mul_mod_exact(u64 a, u64 b, u64 n);
u64 pow_mod_exact(u64 a, u64 e, u64 n);

// Whether n is prime: trial division by the primes to 53, then the strong
// probable-prime test to the first t prime bases, t the least that no odd
// composite below n passes (2, 3, 5 and 7 are exact below 3 215 031 751; the
// twelve primes to 37 for every 64-bit n: Jaeschke 1993, Sorenson and
// Webster 2015). Cost: t modular powers, O(log n) products each. Checked
// against a sieve to 10^7, against the least strong pseudoprime to each set
// of bases (every tier's bound), and against Carmichael numbers
// (tests/exercises_test.cpp).
bool is_prime(u64 n);
// Whether odd n > 2 passes the strong probable-prime test to `base`.
bool is_strong_probable_prime(u64 n, u64 base);

// The course of the program's method for odd p >= 3 and 1 <= a < p (a
// reduced), worked out as the program works it (Tonelli-Shanks with the
// search from 10001, the checks of Euler's criterion, Fermat's theorem and
// the square roots of 1): where it ends, with p - 1 = 2^k*m, the z its
// search found (0 when it found none), and the passes of its table. A search
// that would go past `search_limit` candidates, and passes that make no
// progress (p composite), give Path::other. Cost: O(log p) products for
// each power, one power a candidate of the search, O(k^2) products for the
// passes. Checked against the program's own runs over random a and p, prime
// and composite (tests/exercises_test.cpp).
inline constexpr u64 search_limit = 200;
struct Course {
    Path path = Path::other;
    int k = 0;
    u64 z = 0;
    int passes = 0;
};
Course course_of(u64 a, u64 p);

// The odd numbers of `digits` digits above 2.
struct Range {
    u64 low, high;
};
Range range_of(int digits);

// An odd composite with its prime factors (ascending, each as often as it
// divides), whether it is a Carmichael number, and the z at which the
// program's search gets past Euler's criterion (0 when it stops there).
struct Composite {
    u64 n = 0;
    std::vector<u64> factors;
    bool carmichael = false;
    u64 z = 0;
};

// The prime factors of n by trial division: for n up to about 10^10.
// Cost: up to sqrt(n)/2 divisions. Checked by the small composites' list
// (tests/exercises_test.cpp).
std::vector<u64> small_factors(u64 n);
// The prime factors of any n >= 1 (ascending, each as often as it divides):
// trial division by the primes below 1000, then Pollard's rho (Brent's
// cycle finding, the gcds taken over batches of products) on what is left
// until each part is prime. Cost: about n^(1/4) products for the hardest
// n, two primes near 10^9; a few milliseconds at most. Checked against
// trial division below 10^6, on products of two and three primes up to
// 10^18 and on prime powers (tests/exercises_test.cpp).
std::vector<u64> factors_of(u64 n);

// Whether x^2 = a (mod n) has a solution, n >= 1 given by its prime factors
// (ascending): modulo each prime power q^e, a = 0, or a = q^f*u with f < e
// even, u prime to q and a square modulo q (Euler's criterion; modulo 2^e:
// u = 1 mod 8, or mod 4 when e - f = 2, or any odd u when e - f = 1).
// Cost: a power a prime factor. Checked against every x modulo each n
// below 2000 (tests/exercises_test.cpp).
bool has_square_root(u64 a, const std::vector<u64>& factors);

// Korselt's criterion: n is a Carmichael number when it is composite,
// squarefree and q - 1 divides n - 1 for each of its prime factors q, given
// in ascending order. Cost: a division a factor. Checked on the Carmichael
// numbers below 10^4 (tests/exercises_test.cpp).
bool korselt(u64 n, const std::vector<u64>& factors);

// A composite of the range that the search gets past at z = 10001, built:
// n = q1*...*qr, r from 2 to 4, every qi a prime where 10001 has order
// 2^k*j with j odd, j dividing n - 1, and n = 1 + 2^k (mod 2^(k+1)). Then
// (n-1)/2 = 2^(k-1)*j*t with t odd and 10001^((n-1)/2) = -1 modulo each qi,
// so modulo n. None when the tries (bounded) find none. Cost and check at
// the definition.
std::optional<Composite> euler_liar(Draws& draws, Range range, int k);

// Carmichael numbers of a range whose search stops at Euler's criterion,
// (a*g + 1)(b*g + 1)(c*g + 1) with the three factors prime, built from
// pairwise coprime a < b < c and the g that Korselt's criterion asks for:
// the forms that reach the range found once, then any number of draws.
class CarmichaelNumbers {
public:
    explicit CarmichaelNumbers(Range range);
    // One of them; none when the tries (bounded) find none.
    std::optional<Composite> draw(Draws& draws) const;

private:
    struct Reach {
        std::size_t form;
        u64 t_low, count;  // its g in the range: g0 + step*t, t from t_low, count of them
    };
    Range range_;
    std::vector<Reach> forms_;
    u64 total_ = 0;
};

// An a prime to n with a^(n-1) != 1 (mod n), so that the program stops at
// Fermat's theorem once its search gets past Euler's criterion (b = a^m is
// then neither 1 nor 0, and no power b^(2^i) with i <= k is 1); none for a
// Carmichael number (or when the tries find none). For any other n at least
// half the a prime to n will do. Cost: up to 64 draws, a gcd and a power
// each. Checked by the program's runs on the built composites
// (tests/exercises_test.cpp).
std::optional<u64> fermat_witness(Draws& draws, const Composite& c);

// An a, prime to n, for which the program stops at a square root of 1 other
// than +-1: built from the powers of the search's z modulo the prime powers
// of n, of mixed parity (why, cost and check at the definition). Needs c.z
// and c.factors.
std::optional<u64> root_of_one_witness(Draws& draws, const Composite& c);

// The odd composites of a range of up to 4 digits, all of them by trial:
// those the search gets past, and the Carmichael numbers it stops at. Cost:
// for each odd number a primality test and the search (mostly one power),
// trial division for those kept: about a millisecond at 4 digits. Checked
// against a list found independently (tests/exercises_test.cpp).
struct SmallComposites {
    std::vector<Composite> passing, carmichael;
};
SmallComposites small_composites(Range range);

}  // namespace rootmod
