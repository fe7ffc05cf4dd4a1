/**
 * Description: pow_mod (z, h, p) for the non-residue search, which asks for
 *  it with z = 10001, 10002, ... in turn. Since (xy)^h = x^h y^h (mod p), the
 *  power of a composite z is the mul_mod product of the powers of its prime
 *  factors: each prime's power is computed once with pow_mod and kept, and a
 *  segmented sieve lists the small prime factors of the candidates. The
 *  values are those of pow_mod exactly, because mul_mod and pow_mod are exact
 *  modular operations for every modulus from 1 to 10^18 (residue_test holds
 *  both against 128-bit arithmetic for moduli of every size and at the
 *  regimes' edges). The search meets only odd p from 3 to 10^18: a larger p
 *  stops at sqrt_mod's first mul_mod, a negative one at its first pow_mod.
 *  Elsewhere, for the first candidates (modulo a prime the search ends
 *  within a few) and for z >= 2^21, the power comes from pow_mod itself.
 *  A composite candidate whose factors' powers are not known yet costs one
 *  power for each unknown factor, which pays off only later: it is factored
 *  only while the powers computed stay within a tenth of one a candidate,
 *  and otherwise takes its own power, so that the search never costs much
 *  more than a power a candidate, however early it ends.
 * Time: a search to z makes about one pow_mod per prime below z and a few
 *  mul_mod per composite, against one pow_mod per candidate. The longest
 *  search up to 10^18 runs to z = 816649, the smallest factor of
 *  p = 816649 * 933313 * 1049977 = 800281054193902849, whose three factors
 *  less one each divide (p - 1)/2: 65 422 powers instead of 806 649. (A
 *  search that runs to a factor that large needs such a p, of three
 *  factors; of the three-factor Carmichael numbers up to 10^18, which
 *  Pinch's parametrisation lists, none with a larger smallest factor is
 *  one. A search that ends elsewhere ends at a small number outside a
 *  subgroup of the residues, far sooner.)
 *  Memory about 1.2 MB, touched only by searches that run past the first
 *  candidates.
 * Status: residue_test holds the powers and products the search forms
 *  (candidates to the exponent (p-1)/2, products of two powers, the power
 *  of a product) against 128-bit arithmetic for odd moduli of every size;
 *  euler_power_test holds euler_power against 128-bit powers for every z
 *  from 10001 to 2^21 + 1000 modulo a long search's p, to 817649 modulo
 *  the longest search's, and to 80000 modulo primes, prime powers and
 *  composites of each regime; sqrt_mod's screens are compared with and
 *  without it on a table of composites (euler_power_test) and on every case
 *  of sqrt_mod_test.
 */
#include "rootmod/euler_power.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rootmod/residue/residue.hpp"

namespace rootmod {

bool powers_from_factors = true;

namespace {

// ---- The bounds, each following from the one before, so that no index
// of the tables below can leave its table.

// Candidates before this come straight from pow_mod.
constexpr std::int64_t first_factored = 10001 + 256;
// Powers are kept for the primes below kept_bound.
constexpr std::uint32_t kept_bound = std::uint32_t{1} << 20;
// Candidates below factored_bound are factored: a composite one's largest
// prime factor is at most half of it, below kept_bound, so its power is kept.
constexpr std::uint32_t factored_bound = 2 * kept_bound;
// A composite candidate has a prime factor at most its square root, below
// small_bound: the sieve lists those.
constexpr std::uint32_t small_bound = 1449;
static_assert(std::uint64_t{small_bound} * small_bound >= factored_bound);

constexpr bool prime_by_trial(std::uint32_t n) {
    if (n < 2) return false;
    for (std::uint32_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

constexpr std::size_t small_count = [] {
    std::size_t count = 0;
    for (std::uint32_t n = 2; n < small_bound; ++n) count += prime_by_trial(n) ? 1 : 0;
    return count;
}();
// The primes below small_bound; a list of factors holds their indices in a byte.
constexpr std::array<std::uint16_t, small_count> small_primes = [] {
    std::array<std::uint16_t, small_count> primes{};
    std::size_t count = 0;
    for (std::uint32_t n = 2; n < small_bound; ++n)
        if (prime_by_trial(n)) primes[count++] = static_cast<std::uint16_t>(n);
    return primes;
}();
static_assert(small_count <= 256);

// How many distinct small primes can divide a candidate: as many of the
// first primes as have a product below factored_bound (2*3*...*17, seven).
constexpr std::size_t most_small_factors = [] {
    std::uint64_t product = 1;
    std::size_t count = 0;
    while (count < small_count && product * small_primes[count] < factored_bound)
        product *= small_primes[count++];
    return count;
}();

// The primes below kept_bound (2 is the 0th): pi(2^20).
constexpr std::size_t kept_primes = 82025;
constexpr std::uint32_t segment_size = std::uint32_t{1} << 14;
static_assert(factored_bound % segment_size == 0 && kept_bound % segment_size == 0 &&
              segment_size % 128 == 0);

// The indices above are within their tables by the bounds; should one ever
// not be, the program ends here at once rather than reach past a table.
[[noreturn, gnu::cold, gnu::noinline]] void outside_the_tables() { std::abort(); }

template <typename Table>
auto& entry(Table& table, std::size_t i) {
    if (i >= table.size()) outside_the_tables();
    return table[i];
}

// The modulus and exponent whose powers are kept, and the number of the
// search that keeps them: prime_power[i] is the power of the i-th prime when
// computed_in[i] is that number, unknown otherwise, so that a new search
// forgets every kept power at once.
Whole kept_p = 0;  // none yet
Whole kept_h = 0;
std::uint32_t search_number = 0;
std::array<Whole, kept_primes> prime_power;
std::array<std::uint32_t, kept_primes> computed_in{};

bool known(std::size_t i) { return entry(computed_in, i) == search_number; }
void keep(std::size_t i, Whole w) {
    entry(prime_power, i) = w;
    computed_in[i] = search_number;
}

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

// Powers computed and candidates met in the current search, for its budget.
std::int64_t powers_made = 0;
std::int64_t candidates_met = 0;

// Lists the small prime factors of the numbers from `start`, a multiple of
// the segment size below factored_bound and at most primes_known, and
// records which of them below kept_bound are prime.
void sieve_segment(std::uint32_t start) {
    if (start >= factored_bound) outside_the_tables();
    segment_start = start;
    listed = true;
    for (auto& list : small_factors) list[0] = 0;
    for (std::size_t j = 0; j < small_count; ++j) {
        const std::uint32_t q = small_primes[j];
        // From q itself in the first segment (0 is no candidate, and too
        // many primes divide it).
        for (std::uint32_t n = std::max(q, (start + q - 1) / q * q); n < start + segment_size; n += q) {
            auto& list = entry(small_factors, n - start);
            entry(list, ++list[0]) = static_cast<std::uint8_t>(j);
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
        entry(odd_prime_bits, word) = bits;
        odd_primes_before[word] =
            word == 0 ? 0
                      : odd_primes_before[word - 1] +
                            static_cast<std::uint32_t>(std::popcount(odd_prime_bits[word - 1]));
    }
    const std::uint32_t last_word = (start + segment_size) / 128 - 1;
    const std::size_t found =
        1 + odd_primes_before[last_word] + static_cast<std::size_t>(std::popcount(odd_prime_bits[last_word]));
    if (found > kept_primes) outside_the_tables();
    primes_known = start + segment_size;
}

// Which prime q is (2 is the 0th), for a prime q below kept_bound in a
// segment already sieved.
std::size_t prime_index(std::uint32_t q) {
    if (q >= primes_known) outside_the_tables();
    if (q == 2) return 0;
    const std::uint32_t i = (q / 2) % 64;
    const std::uint64_t below = odd_prime_bits[q / 128] & ((std::uint64_t{1} << i) - 1);
    return 1 + odd_primes_before[q / 128] + static_cast<std::size_t>(std::popcount(below));
}

Whole power(std::uint32_t n) {
    ++powers_made;
    return pow_mod(std::int64_t{n}, kept_h, kept_p);
}

// The power of n, in the segment sieved last: the product of its prime
// factors' powers, each one as often as it divides n, or n's own power.
Whole factored_power(std::uint32_t n) {
    const auto& list = entry(small_factors, n - segment_start);
    // Its small prime factors with their multiplicities, and what is left.
    std::array<std::size_t, most_small_factors + 1> index{};
    std::array<int, most_small_factors + 1> times{};
    std::size_t count = 0;
    std::uint32_t rest = n;
    std::int64_t unknown_powers = 0;
    for (std::size_t f = 1; f <= list[0]; ++f) {
        const std::size_t j = list[f];
        const std::uint32_t q = small_primes[j];
        index[count] = j;
        do {
            rest /= q;
            ++times[count];
        } while (rest % q == 0);
        if (!known(j)) ++unknown_powers;
        ++count;
    }
    if (rest == n) {
        // A prime: its power is computed here, as the plain search would.
        const Whole w = power(n);
        if (n < kept_bound) keep(prime_index(n), w);
        return w;
    }
    // What is left is 1 or a prime at most n/2, below kept_bound.
    if (rest > 1) {
        index[count] = prime_index(rest);
        times[count] = 1;
        if (!known(index[count])) ++unknown_powers;
        ++count;
    }
    // The budget: the powers made so far and these within a tenth more
    // than one a candidate, with a few to start from.
    if (unknown_powers > 1 && 10 * (powers_made + unknown_powers) > 11 * candidates_met + 80) return power(n);
    Whole w = 1;
    bool first = true;
    for (std::size_t f = 0; f < count; ++f) {
        if (!known(index[f])) keep(index[f], power(f < list[0] ? small_primes[index[f]] : rest));
        const Whole w_q = prime_power[index[f]];
        for (int t = 0; t < times[f]; ++t) {
            w = first ? w_q : mul_mod(w, w_q, kept_p);
            first = false;
        }
    }
    return w;
}

// A new search, for modulus p and exponent h: no power kept.
void start_over(Whole h, Whole p) {
    kept_p = p;
    kept_h = h;
    powers_made = candidates_met = 0;
    if (++search_number == 0) {  // after 2^32 searches: the numbers anew
        computed_in.fill(0);
        search_number = 1;
    }
}

}  // namespace

Whole euler_power(Whole z, Whole h, Whole p) {
    const std::int64_t n = z.value();
    if (!powers_from_factors) return residue_working::pow_mod(z, h, p);
    const bool exact_here = p >= 3 && p <= 1000000000000000000LL && h >= 1;
    if (!exact_here || n < first_factored || n >= factored_bound) return pow_mod(z, h, p);
    // A search from its start keeps nothing of one before, even for the
    // same p: each costs what it would cost alone.
    if (kept_p != p || kept_h != h || n == first_factored) start_over(h, p);
    if (n == first_factored) {
        // The candidates before were one power each.
        powers_made = candidates_met = n - 10001;
    }
    ++candidates_met;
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
