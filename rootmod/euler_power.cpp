/**
 * Description: pow_mod (z, h, p) for the non-residue search, which asks for
 *  it with z = 10001, 10002, ... in turn. Since (xy)^h = x^h y^h (mod p), the
 *  power of a composite z is the mul_mod product of the powers of its prime
 *  factors: each prime's power is computed once with pow_mod and kept, and a
 *  segmented sieve lists the small prime factors of the candidates. The
 *  values are those of pow_mod exactly, because mul_mod and pow_mod are exact
 *  modular operations for every modulus from 1 to 10^18 (the way each regime
 *  keeps its products below 2^64; residue_test holds both against 128-bit
 *  arithmetic for moduli of every size and at the regimes' edges). The
 *  search meets only odd p from 3 to 10^18: a larger p stops at sqrt_mod's
 *  first mul_mod, a negative one at its first pow_mod. Elsewhere, for the
 *  first 256 candidates (modulo a prime the search ends within a few) and
 *  for z >= 2^21, the power comes from pow_mod itself.
 * Time: a search to z makes one pow_mod per prime below z and about
 *  log log z mul_mod per composite, against one pow_mod per candidate: to
 *  z = 548827 (modulo the largest Chernick number up to 10^18, whose
 *  search is the longest we know of) 45 000 powers instead of 539 000,
 *  0.28 s instead of 2.98 s. Memory about 0.9 MB, touched only by searches
 *  that run past the first 256 candidates.
 * Status: residue_test holds the powers and products the search forms
 *  (candidates to the exponent (p-1)/2, products of two powers, the power
 *  of a product) against 128-bit arithmetic for odd moduli of every size;
 *  euler_power_test holds euler_power against 128-bit powers for every z
 *  from 10001 to 2^21 + 1000 modulo the longest search's p, and to 80000
 *  modulo primes, prime powers and composites of each regime; sqrt_mod's
 *  screens are compared with and without it on a table of composites
 *  (euler_power_test) and on every case of sqrt_mod_test.
 */
#include "rootmod/euler_power.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "rootmod/residue/residue.hpp"

namespace rootmod {

bool powers_from_factors = true;

namespace {

// Candidates below this come straight from pow_mod.
constexpr std::int64_t first_factored = 10001 + 256;
// Candidates below 2^21 are factored: each composite one has its prime
// factors below 2^20, whose powers are kept, and one of them below 1449
// (1449^2 > 2^21), found by the sieve.
constexpr std::uint32_t factored_bound = std::uint32_t{1} << 21;
constexpr std::uint32_t kept_bound = std::uint32_t{1} << 20;
constexpr std::size_t kept_primes = 82025;  // the primes below 2^20
constexpr std::uint32_t small_bound = 1449;
constexpr std::size_t small_slots = 256;  // 229 primes below 1449
// 2*3*5*...*19 > 2^21: at most 7 distinct small primes divide a candidate.
constexpr std::size_t most_small_factors = 7;
constexpr std::uint32_t segment_size = std::uint32_t{1} << 14;

// The modulus and exponent whose powers are kept; prime_power[i] is the power
// of the i-th prime (2 is the 0th), or -1 until it is needed.
Whole kept_p = 0;  // none yet
Whole kept_h = 0;
std::array<Whole, kept_primes> prime_power;

// The primes below 1449, and how many there are.
std::array<std::uint16_t, small_slots> small_primes;
std::size_t small_count = 0;

// Bit i of odd_prime_bits[j] is set when 128j + 2i + 1 is prime;
// odd_primes_before[j] counts the odd primes below 128j. Both are filled
// below primes_known, as the segments are sieved.
std::array<std::uint64_t, kept_bound / 128> odd_prime_bits;
std::array<std::uint32_t, kept_bound / 128> odd_primes_before;
std::uint32_t primes_known = 0;

// The segment from segment_start (sieved when listed is true): for each of
// its numbers the count of its small prime factors, then their indices in
// small_primes.
bool listed = false;
std::uint32_t segment_start = 0;
std::array<std::array<std::uint8_t, most_small_factors + 1>, segment_size> small_factors;

void find_small_primes() {
    std::array<bool, small_bound> composite{};
    small_count = 0;
    for (std::uint32_t n = 2; n < small_bound; ++n) {
        if (composite[n]) continue;
        small_primes[small_count++] = static_cast<std::uint16_t>(n);
        for (std::uint32_t m = n * n; m < small_bound; m += n) composite[m] = true;
    }
}

// Lists the small prime factors of the numbers from `start`, a multiple of
// the segment size at most primes_known, and records which of them below
// 2^20 are prime.
void sieve_segment(std::uint32_t start) {
    segment_start = start;
    listed = true;
    for (auto& list : small_factors) list[0] = 0;
    for (std::size_t j = 0; j < small_count; ++j) {
        const std::uint32_t q = small_primes[j];
        // From q itself in the first segment (0 is no candidate, and too
        // many primes divide it).
        for (std::uint32_t n = std::max(q, (start + q - 1) / q * q); n < start + segment_size; n += q) {
            auto& list = small_factors[n - start];
            list[++list[0]] = static_cast<std::uint8_t>(j);
        }
    }
    if (start != primes_known || start >= kept_bound) return;
    for (std::uint32_t word = start / 128; word < (start + segment_size) / 128; ++word) {
        std::uint64_t bits = 0;
        for (std::uint32_t i = 0; i < 64; ++i) {
            const std::uint32_t n = 128 * word + 2 * i + 1;
            const auto& list = small_factors[n - start];
            // No factor below 1449, or the small prime itself.
            const bool prime = n > 1 && (list[0] == 0 || (list[0] == 1 && small_primes[list[1]] == n));
            if (prime) bits |= std::uint64_t{1} << i;
        }
        odd_prime_bits[word] = bits;
        odd_primes_before[word] =
            word == 0 ? 0
                      : odd_primes_before[word - 1] +
                            static_cast<std::uint32_t>(std::popcount(odd_prime_bits[word - 1]));
    }
    primes_known = start + segment_size;
}

// Which prime q is (2 is the 0th), for a prime q below 2^20 in a segment
// already sieved.
std::size_t prime_index(std::uint32_t q) {
    if (q == 2) return 0;
    const std::uint32_t i = (q / 2) % 64;
    const std::uint64_t below = odd_prime_bits[q / 128] & ((std::uint64_t{1} << i) - 1);
    return 1 + odd_primes_before[q / 128] + static_cast<std::size_t>(std::popcount(below));
}

Whole power_of_prime(std::size_t index, std::uint32_t q) {
    if (prime_power[index] < 0) prime_power[index] = pow_mod(std::int64_t{q}, kept_h, kept_p);
    return prime_power[index];
}

// The power of n, in the segment sieved last: the product of its prime
// factors' powers, each one as often as it divides n.
Whole factored_power(std::uint32_t n) {
    const auto& list = small_factors[n - segment_start];
    std::uint32_t rest = n;
    Whole w;
    bool first = true;
    for (std::size_t f = 1; f <= list[0]; ++f) {
        const std::uint32_t q = small_primes[list[f]];
        const Whole w_q = power_of_prime(list[f], q);
        do {
            rest /= q;
            w = first ? w_q : mul_mod(w, w_q, kept_p);
            first = false;
        } while (rest % q == 0);
    }
    if (rest == n) {
        // A prime: its power is computed here, as the plain search would.
        w = pow_mod(std::int64_t{n}, kept_h, kept_p);
        if (n < kept_bound) prime_power[prime_index(n)] = w;
        return w;
    }
    // What is left is 1 or a prime at most n/2, below 2^20.
    if (rest > 1) w = mul_mod(w, power_of_prime(prime_index(rest), rest), kept_p);
    return w;
}

// For modulus p and exponent h from now on: no power kept.
void start_over(Whole h, Whole p) {
    kept_p = p;
    kept_h = h;
    std::fill(prime_power.begin(), prime_power.end(), Whole(-1));
    if (small_count == 0) find_small_primes();
}

}  // namespace

Whole euler_power(Whole z, Whole h, Whole p) {
    const std::int64_t n = z.value();
    const bool exact_here = p >= 3 && p <= 1000000000000000000LL && h >= 1;
    if (!powers_from_factors || !exact_here || n < first_factored || n >= factored_bound) {
        return pow_mod(z, h, p);
    }
    if (kept_p != p || kept_h != h) start_over(h, p);
    const auto candidate = static_cast<std::uint32_t>(n);
    const std::uint32_t start = candidate / segment_size * segment_size;
    if (!listed || start != segment_start) {
        // The segments below come first, for the primes among them.
        while (primes_known < start && primes_known < kept_bound) sieve_segment(primes_known);
        sieve_segment(start);
    }
    return factored_power(candidate);
}

}  // namespace rootmod
