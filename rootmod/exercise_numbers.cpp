#include "rootmod/exercise_numbers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace rootmod {

namespace {

using u128 = unsigned __int128;

// The primes below 1000, for trial division and the factors of p - 1.
constexpr std::array<u64, 168> small_primes = [] {
    std::array<u64, 168> primes{};
    std::size_t found = 0;
    for (u64 n = 2; found < primes.size(); ++n) {
        bool prime = true;
        for (std::size_t i = 0; i < found && primes[i] * primes[i] <= n; ++i)
            prime = prime && n % primes[i] != 0;
        if (prime) primes[found++] = n;
    }
    return primes;
}();

u64 odd_part(u64 n) { return n >> __builtin_ctzll(n); }

u64 gcd(u64 a, u64 b) {
    while (b != 0) a = std::exchange(b, a % b);
    return a;
}

// x with x*a = 1 (mod m), for a prime to m > 1. Cost: O(log m) steps of
// the extended Euclidean algorithm. Checked through the square roots of 1
// it builds (tests/exercises_test.cpp).
u64 inverse(u64 a, u64 m) {
    // The extended Euclidean algorithm on (m, a mod m), with the
    // coefficients of a kept modulo m.
    u64 r0 = m, r1 = a % m, s0 = 0, s1 = 1;
    while (r1 != 0) {
        u64 q = r0 / r1;
        r0 = std::exchange(r1, r0 - q * r1);
        s0 = std::exchange(s1, (s0 + m - mul_mod_exact(q % m, s1, m)) % m);
    }
    return s0;
}

// x = r1 (mod m1) and x = r2 (mod m2), m1 and m2 prime to each other, as
// x mod m1*m2 (which fits 64 bits). Cost: an inverse and a product.
// Checked as inverse is.
u64 crt(u64 r1, u64 m1, u64 r2, u64 m2) {
    u64 t = mul_mod_exact((r2 + m2 - r1 % m2) % m2, inverse(m1 % m2, m2), m2);
    return r1 + m1 * t;
}

// floor(x^(1/r)) for r >= 1, by bisection. Cost: about 64 steps of r
// products. Only aims the sizes of euler_liar's primes, which check their
// range themselves.
u64 integer_root(u64 x, int r) {
    u64 low = 0, high = std::min<u64>(x, r == 1 ? x : r == 2 ? 4294967295u : 2642245u);
    while (low < high) {
        u64 mid = low + (high - low + 1) / 2;
        u128 power = 1;
        for (int i = 0; i < r && power <= x; ++i) power *= mid;
        if (power <= x)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// Whether 10001^(2^(k-1)*delta) = -1 (mod q), q an odd prime: then 10001 has
// order 2^k*j modulo q with j dividing delta (odd), and conversely.
bool minus_one_at(u64 q, int k, u64 delta) {
    u64 x = pow_mod_exact(first_z % q, delta, q);
    for (int i = 1; i < k; ++i) x = mul_mod_exact(x, x, q);
    return x == q - 1;
}

// An odd multiple of j for a prime q with minus_one_at(q, k, delta): delta
// with what its small prime factors hold beyond j taken out (dividing by f
// keeps the power -1 exactly while j still divides the quotient). Cost: 168
// trial divisions and a power for each factor taken out. Checked through
// euler_liar's composites against an independent order
// (tests/exercises_test.cpp).
u64 reduced(u64 q, int k, u64 delta) {
    for (u64 f : small_primes)
        while (f > 2 && delta % f == 0 && minus_one_at(q, k, delta / f)) delta /= f;
    return delta;
}

// The divisors of n (odd) from its prime factors below 1000, the rest of n
// taken as one factor, at most `most` of them, ascending. Cost: trial
// division to 1000, and a product for each divisor. Only offers euler_liar
// its candidates, which it checks itself.
std::vector<u64> divisors(u64 n, std::size_t most) {
    std::vector<u64> found = {1};
    auto take = [&](u64 factor, int times) {
        std::size_t before = found.size();
        u64 power = 1;
        for (int i = 0; i < times; ++i) {
            power *= factor;
            for (std::size_t j = 0; j < before && found.size() < most; ++j) found.push_back(found[j] * power);
        }
    };
    for (u64 f : small_primes) {
        if (f * f > n) break;
        int times = 0;
        while (n % f == 0) {
            n /= f;
            ++times;
        }
        if (times > 0) take(f, times);
    }
    if (n > 1) take(n, 1);
    std::sort(found.begin(), found.end());
    return found;
}

// How the program's search for a non-residue ends for an odd composite n:
// the z it gets past Euler's criterion at, or 0 with `stops` when a
// candidate z^((n-1)/2) other than 0 and +-1 stops it; neither within
// search_limit candidates. Cost: a power for each candidate, most often
// one. Checked as course_of's search is, against the program's runs.
struct Search {
    u64 z = 0;
    bool stops = false;
};
Search search_of(u64 n) {
    Search search;
    for (u64 z = first_z; z < first_z + search_limit; ++z) {
        u64 w = pow_mod_exact(z, (n - 1) / 2, n);
        if (w > 1 && w < n - 1) {
            search.stops = true;
            break;
        }
        if (w == n - 1) {
            search.z = z;
            break;
        }
    }
    return search;
}

// The bounds of euler_liar's tries.
constexpr int liar_attempts = 400;
constexpr int first_prime_tries = 64;
constexpr u64 largest_t = 40;
constexpr std::size_t candidates_tried = 300;
constexpr std::size_t most_divisors = 256;

}  // namespace

u64 mul_mod_exact(u64 a, u64 b, u64 n) {
    if (n <= UINT32_MAX) return (a % n) * (b % n) % n;
    return static_cast<u64>(static_cast<u128>(a) * b % n);
}

u64 pow_mod_exact(u64 a, u64 e, u64 n) {
    u64 result = 1 % n;
    a %= n;
    for (; e > 0; e >>= 1) {
        if (e & 1) result = mul_mod_exact(result, a, n);
        a = mul_mod_exact(a, a, n);
    }
    return result;
}

bool is_strong_probable_prime(u64 n, u64 base) {
    u64 m = n - 1;
    int k = __builtin_ctzll(m);
    m >>= k;
    u64 x = pow_mod_exact(base, m, n);
    if (x == 1 || x == n - 1) return true;
    for (int i = 1; i < k; ++i) {
        x = mul_mod_exact(x, x, n);
        if (x == n - 1) return true;
    }
    return false;
}

bool is_prime(u64 n) {
    constexpr std::array<u64, 16> primes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};
    if (n < 2) return false;
    for (u64 f : primes)
        if (n % f == 0) return n == f;
    if (n < u64{59} * 59) return true;
    // The least odd composite that passes the first t prime bases, and t:
    // below it, those t bases tell every prime (OEIS A014233).
    struct Tier {
        u64 below;
        int bases;
    };
    constexpr std::array<Tier, 8> tiers = {{{2047, 1},
                                            {1373653, 2},
                                            {25326001, 3},
                                            {3215031751, 4},
                                            {2152302898747, 5},
                                            {3474749660383, 6},
                                            {341550071728321, 7},
                                            {3825123056546413051u, 9}}};
    int bases = 12;
    for (const Tier& tier : tiers)
        if (n < tier.below) {
            bases = tier.bases;
            break;
        }
    for (int i = 0; i < bases; ++i)
        if (!is_strong_probable_prime(n, primes[static_cast<std::size_t>(i)])) return false;
    return true;
}

Course course_of(u64 a, u64 p) {
    Course course;
    u64 m = p - 1;
    int k = __builtin_ctzll(m);
    m >>= k;
    course.k = k;
    // The first approximation: r = a^((m+1)/2), b = a^m.
    u64 s = pow_mod_exact(a, (m - 1) / 2, p);
    u64 r = mul_mod_exact(a, s, p);
    u64 b = mul_mod_exact(a, mul_mod_exact(s, s, p), p);
    if (b > 1) {
        // The search, from 10001 up, for z with z^((p-1)/2) = -1.
        for (u64 z = first_z; z < first_z + search_limit && course.z == 0; ++z) {
            u64 w = pow_mod_exact(z, (p - 1) / 2, p);
            if (w > 1 && w < p - 1) {
                course.path = Path::euler;
                return course;
            }
            if (w == p - 1) course.z = z;
        }
        if (course.z == 0) return course;  // a long search
        u64 c = pow_mod_exact(course.z, m, p);
        // The order of b: the first 2^k' with b^(2^k') = 1, u the value before.
        u64 t = b, u = 0;
        int order = 0;
        do {
            u = t;
            t = mul_mod_exact(u, u, p);
            ++order;
        } while (t != 1 && order <= k);
        if (order > k) {
            course.path = Path::fermat;
            return course;
        }
        if (u < p - 1) {
            course.path = Path::roots_of_one;
            return course;
        }
        if (order == k) {
            course.path = Path::no_root;
            return course;
        }
        // The passes, each lowering the order of b; a pass that does not
        // (p composite) ends the course here.
        while (b != 1) {
            for (int i = 1; i <= k - order - 1; ++i) c = mul_mod_exact(c, c, p);
            u64 d = c;
            c = mul_mod_exact(d, d, p);
            r = mul_mod_exact(d, r, p);
            b = mul_mod_exact(c, b, p);
            ++course.passes;
            int next = 0;
            for (t = b; t > 1 && next <= order; ++next) t = mul_mod_exact(t, t, p);
            if (next >= order) return course;
            k = order;
            order = next;
        }
    }
    if (2 * r > p) r = p - r;
    if (mul_mod_exact(r, r, p) == a)
        course.path = course.passes > 0 ? Path::root_by_passes : Path::root_at_once;
    return course;
}

Range range_of(int digits) {
    u64 high = 1;
    for (int i = 0; i < digits; ++i) high *= 10;
    return {std::max<u64>(3, high / 10 + 1), high - 1};
}

std::vector<u64> small_factors(u64 n) {
    std::vector<u64> factors;
    for (u64 f = 2; f * f <= n; f += f == 2 ? 1 : 2)
        while (n % f == 0) {
            factors.push_back(f);
            n /= f;
        }
    if (n > 1) factors.push_back(n);
    return factors;
}

namespace {

// A factor of the odd composite n other than 1 and n, not a prime power of
// a small prime: Pollard's rho with f(x) = x^2 + c, Brent's cycle finding,
// the differences multiplied in batches of 128 before their gcd, and back
// one step at a time when a batch overshoots; a new c when the walk closes
// on n itself.
u64 rho_factor(u64 n) {
    constexpr u64 batch = 128;
    for (u64 c = 1;; ++c) {
        auto next = [n, c](u64 x) { return static_cast<u64>((u128{mul_mod_exact(x, x, n)} + c) % n); };
        u64 y = 2, x = y, kept = y, product = 1, d = 1;
        for (u64 length = 1; d == 1; length *= 2) {
            x = y;
            for (u64 i = 0; i < length; ++i) y = next(y);
            for (u64 done = 0; done < length && d == 1; done += batch) {
                kept = y;
                for (u64 i = 0; i < batch && i < length - done; ++i) {
                    y = next(y);
                    product = mul_mod_exact(product, x > y ? x - y : y - x, n);
                }
                d = gcd(product, n);
            }
        }
        if (d == n) {
            // The batch closed the walk: step through it one by one.
            y = kept;
            do {
                y = next(y);
                d = gcd(x > y ? x - y : y - x, n);
            } while (d == 1);
        }
        if (d != n) return d;
    }
}

void gather_factors(u64 n, std::vector<u64>& factors) {
    if (n == 1) return;
    if (is_prime(n)) {
        factors.push_back(n);
        return;
    }
    const u64 d = rho_factor(n);
    gather_factors(d, factors);
    gather_factors(n / d, factors);
}

}  // namespace

std::vector<u64> factors_of(u64 n) {
    std::vector<u64> factors;
    for (u64 q : small_primes)
        while (n % q == 0) {
            factors.push_back(q);
            n /= q;
        }
    gather_factors(n, factors);
    std::sort(factors.begin(), factors.end());
    return factors;
}

bool has_square_root(u64 a, const std::vector<u64>& factors) {
    for (std::size_t i = 0; i < factors.size();) {
        const u64 q = factors[i];
        int e = 0;
        u64 power = 1;
        for (; i < factors.size() && factors[i] == q; ++i, ++e) power *= q;
        u64 rest = a % power;
        if (rest == 0) continue;
        int f = 0;
        for (; rest % q == 0; rest /= q) ++f;
        if (f % 2 != 0) return false;
        if (q == 2) {
            const int left = e - f;
            const u64 mask = left >= 3 ? 7 : left == 2 ? 3 : 1;
            if ((rest & mask) != 1) return false;
        } else if (pow_mod_exact(rest % q, (q - 1) / 2, q) != 1) {
            return false;
        }
    }
    return true;
}

bool korselt(u64 n, const std::vector<u64>& factors) {
    if (factors.size() < 2) return false;
    for (std::size_t i = 0; i < factors.size(); ++i) {
        if (i > 0 && factors[i] == factors[i - 1]) return false;
        if ((n - 1) % (factors[i] - 1) != 0) return false;
    }
    return true;
}

// The construction, one prime at a time. The first, q1, is any prime where
// 10001 has order 2^k*j1 (j1 odd); D, an odd multiple of j1 dividing
// q1 - 1, bounds it. Each next prime q = 1 + 2^k*delta*t takes an odd delta
// with D | delta | P - 1 (P the product so far) and passes
// 10001^(2^(k-1)*delta) = -1 (mod q), so that its own j divides delta. By
// induction every j so far divides D and D divides P - 1: q = 1 (mod delta)
// keeps P*q = P (mod delta), and D becomes lcm(D, q's bound), a divisor of
// delta. The last prime brings n into the range and makes the number of
// primes with q = 1 + 2^k (mod 2^(k+1)) odd, so that n = 1 + 2^k (mod
// 2^(k+1)): n - 1 = 2^k*m with m odd and D | m. Every n is checked at the
// end (10001^((n-1)/2) = n - 1) before it is given.
// Cost: up to `liar_attempts` tries, each up to `first_prime_tries`
// candidates for q1 and `candidates_tried` for each other prime, a
// primality test and a power each (bench/sheets.sh measures the sheets).
// Checked over every size from 5 to 18 digits and k from 1 to 3 against
// exact powers and the program's runs (tests/exercises_test.cpp).
std::optional<Composite> euler_liar(Draws& draws, Range range, int k) {
    const u64 two_k = u64{1} << k;
    for (int attempt = 0; attempt < liar_attempts; ++attempt) {
        const int r = static_cast<int>(draws.between(2, 4));
        const u64 target = draws.within(range.low, range.high);
        // q1, from a quarter to one and a half times the r-th root of the target.
        const u64 root = integer_root(target, r);
        if (root < 8) continue;
        u64 q1 = 0, bound = 0;
        for (int i = 0; i < first_prime_tries && q1 == 0; ++i) {
            u64 q = draws.within(root / 4, root + root / 2) | 1;
            if (q < 3 || (q - 1) % two_k != 0 || !is_prime(q)) continue;
            u64 m = odd_part(q - 1);
            if (u64{1} << __builtin_ctzll(q - 1) < two_k || !minus_one_at(q, k, m)) continue;
            q1 = q;
            bound = reduced(q, k, m);
        }
        if (q1 == 0) continue;
        std::vector<u64> factors = {q1};
        int exact = (q1 - 1) / two_k % 2 == 1;  // primes with q = 1 + 2^k (mod 2^(k+1))
        u64 product = q1;
        bool built = true;
        for (int j = 2; j <= r && built; ++j) {
            const bool last = j == r;
            u64 low, high;
            if (last) {
                low = (range.low + product - 1) / product;
                high = range.high / product;
            } else {
                u64 want = integer_root(target / product, r - j + 1);
                low = want / 3;
                high = want * 3;
            }
            built = false;
            if (low > high || high < 3) break;
            std::vector<std::pair<u64, u64>> candidates;  // (delta, t)
            u64 rest = odd_part(product - 1);
            if (rest % bound != 0) break;  // cannot happen: D | P - 1
            for (u64 divisor : divisors(rest / bound, most_divisors)) {
                u64 delta = bound * divisor;
                if (delta > (high - 1) / two_k) break;
                u64 step = two_k * delta;
                u64 t_low = std::max<u64>(1, (low < 2 ? 0 : low - 2) / step + 1);
                u64 t_high = std::min(largest_t, (high - 1) / step);
                for (u64 t = t_low; t <= t_high; ++t) {
                    // The last prime makes the count of exact ones odd.
                    if (last && (t % 2 == 1) == (exact % 2 == 1)) continue;
                    candidates.emplace_back(delta, t);
                }
            }
            for (std::size_t tried = 0; tried < candidates_tried && !candidates.empty(); ++tried) {
                std::size_t pick = draws.below(candidates.size());
                auto [delta, t] = candidates[pick];
                candidates[pick] = candidates.back();
                candidates.pop_back();
                u64 q = 1 + two_k * delta * t;
                if (q < low || q > high) continue;
                if (std::find(factors.begin(), factors.end(), q) != factors.end() || !is_prime(q) ||
                    !minus_one_at(q, k, delta))
                    continue;
                factors.push_back(q);
                exact += static_cast<int>(t % 2);
                product *= q;
                u64 own = reduced(q, k, delta);
                bound = bound / gcd(bound, own) * own;
                built = true;
                break;
            }
        }
        if (!built || product < range.low || product > range.high) continue;
        const u64 n = product;
        if (n % (2 * two_k) != 1 + two_k || pow_mod_exact(first_z, (n - 1) / 2, n) != n - 1) continue;
        std::sort(factors.begin(), factors.end());
        return Composite{n, factors, korselt(n, factors), first_z};
    }
    return std::nullopt;
}

namespace {

// Korselt's criterion on n = (a g + 1)(b g + 1)(c g + 1) with its three
// factors prime: a g | n - 1 comes to b c g + b + c = 0 (mod a), and so for
// b and c. For a, b, c prime to each other each is one congruence on g
// modulo a, b, c, and g is even (two of a, b, c are odd); those give g
// modulo 2abc (abc when one is even), and every g of that class whose three
// factors are prime gives a Carmichael number ((1, 2, 3) gives Chernick's
// (6t + 1)(12t + 1)(18t + 1)). Every 3-factor Carmichael number below 10^7
// has such a form; c up to 40 takes all but 3 of those from 5 to 7 digits.
struct CarmichaelForm {
    std::uint8_t a, b, c;
    std::uint32_t g0, step;  // g = g0 (mod step)
};

constexpr u64 largest_c = 40;

constexpr u64 small_gcd(u64 x, u64 y) { return y == 0 ? x : small_gcd(y, x % y); }

// x with x*v = 1 (mod m), v prime to m, by trying (m is at most 40).
constexpr u64 small_inverse(u64 v, u64 m) {
    for (u64 x = 1; x < m; ++x)
        if (x * v % m == 1) return x;
    return 0;
}

// g = r (mod m) and g = r2 (mod m2), m and m2 prime to each other.
constexpr std::pair<u64, u64> small_crt(u64 r, u64 m, u64 r2, u64 m2) {
    u64 t = (r2 + m2 - r % m2) % m2 * small_inverse(m % m2, m2) % m2;
    return {r + m * t, m * m2};
}

// The root of coefficient*g + constant = 0 (mod modulus), coefficient
// prime to the modulus.
constexpr u64 small_root(u64 coefficient, u64 constant, u64 modulus) {
    if (modulus == 1) return 0;
    return (modulus - constant % modulus) % modulus * small_inverse(coefficient % modulus, modulus) % modulus;
}

// The class of g, for a, b, c prime to each other.
constexpr CarmichaelForm carmichael_form(u64 a, u64 b, u64 c) {
    auto [g, step] = small_crt(small_root(b * c, b + c, a), a, small_root(a * c, a + c, b), b);
    std::tie(g, step) = small_crt(g, step, small_root(a * b, a + b, c), c);
    if (step % 2 == 1) std::tie(g, step) = small_crt(g, step, 0, 2);
    return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
            static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(step)};
}

// Chernick's form, g = 0 (mod 6); and (2g + 1)(3g + 1)(5g + 1), where
// 15g + 8 = 0 (mod 2), 10g + 7 = 0 (mod 3) and 6g + 5 = 0 (mod 5) give
// g = 20 (mod 30).
static_assert(carmichael_form(1, 2, 3).g0 == 0 && carmichael_form(1, 2, 3).step == 6);
static_assert(carmichael_form(2, 3, 5).g0 == 20 && carmichael_form(2, 3, 5).step == 30);

// Every form (about 3000), made once on first use (a fraction of a
// millisecond) rather than kept in the program.
const std::vector<CarmichaelForm>& carmichael_forms() {
    static const std::vector<CarmichaelForm> forms = [] {
        std::vector<CarmichaelForm> made;
        for (u64 c = 3; c <= largest_c; ++c)
            for (u64 b = 2; b < c; ++b)
                for (u64 a = 1; a < b; ++a)
                    if (small_gcd(a, b) == 1 && small_gcd(a, c) == 1 && small_gcd(b, c) == 1)
                        made.push_back(carmichael_form(a, b, c));
        return made;
    }();
    return forms;
}

u128 form_value(const CarmichaelForm& form, u64 g) {
    u128 n = static_cast<u128>(form.a * g + 1) * (form.b * g + 1);
    return n > UINT64_MAX ? n : n * (form.c * g + 1);
}

}  // namespace

// Each form with a g in the range is drawn as often as it has g there,
// then a g of it. Cost: the ranges of g, a cube root and a few 128-bit
// products for each of the forms; a draw, up to `carmichael_tries` tries,
// three primality tests at most and a search each. Checked by Korselt's
// criterion on the factors of every number given, and the program's runs
// (tests/exercises_test.cpp).
CarmichaelNumbers::CarmichaelNumbers(Range range) : range_(range) {
    const std::vector<CarmichaelForm>& forms = carmichael_forms();
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const CarmichaelForm& form = forms[i];
        // The least and the largest g with n in the range: abc*g^3 < n(g)
        // < abc*(g+1)^3, so each is within a step or two of a cube root
        // (in floating point, which only starts the exact steps).
        const double abc = static_cast<double>(form.a * form.b * form.c);
        u64 g_low = static_cast<u64>(std::cbrt(static_cast<double>(range.low) / abc));
        g_low = g_low > 1 ? g_low - 1 : 1;
        while (form_value(form, g_low) < range.low) ++g_low;
        u64 g_high = static_cast<u64>(std::cbrt(static_cast<double>(range.high) / abc)) + 1;
        while (g_high > 0 && form_value(form, g_high) > range.high) --g_high;
        if (g_high < g_low) continue;
        u64 t_low = g_low <= form.g0 ? 0 : (g_low - form.g0 + form.step - 1) / form.step;
        if (g_high < form.g0 + t_low * form.step) continue;
        u64 count = (g_high - form.g0 - t_low * form.step) / form.step + 1;
        forms_.push_back({i, t_low, count});
        total_ += count;
    }
}

std::optional<Composite> CarmichaelNumbers::draw(Draws& draws) const {
    constexpr int carmichael_tries = 4000;
    for (int i = 0; i < carmichael_tries && total_ > 0; ++i) {
        u64 pick = draws.below(total_);
        const Reach* reach = forms_.data();
        while (pick >= reach->count) pick -= (reach++)->count;
        const CarmichaelForm& form = carmichael_forms()[reach->form];
        u64 g = form.g0 + (reach->t_low + pick) * form.step;
        if (g == 0) continue;
        std::vector<u64> factors = {form.a * g + 1, form.b * g + 1, form.c * g + 1};
        if (!is_prime(factors[0]) || !is_prime(factors[1]) || !is_prime(factors[2])) continue;
        u64 n = factors[0] * factors[1] * factors[2];
        if (n < range_.low || n > range_.high || !korselt(n, factors) || !search_of(n).stops) continue;
        return Composite{n, factors, true, 0};
    }
    return std::nullopt;
}

std::optional<u64> fermat_witness(Draws& draws, const Composite& c) {
    for (int i = 0; i < 64; ++i) {
        u64 a = draws.within(2, c.n - 2);
        if (gcd(a, c.n) == 1 && pow_mod_exact(a, c.n - 1, c.n) != 1) return a;
    }
    return std::nullopt;
}

// With z^((n-1)/2) = -1 (mod n) and n - 1 = 2^k*m, m odd, the power
// z^m has order exactly 2^k modulo each prime power q^e of n. For a = z^(e_q)
// (mod q^e) by the Chinese remainder theorem, b = a^m = (z^m)^(e_q) has
// order 2^k modulo q^e for an odd e_q and a lower power of 2 for an even one,
// and b^(2^k) = 1 everywhere: Fermat's theorem holds. The first power of b
// that is 1 modulo n is then 1 modulo some q^e and -1 modulo others, so the
// value before it is a square root of 1 other than +-1: mixed parities give
// the stop, and a is prime to n. Cost: one power a prime power, the Chinese
// remainder theorem over at most 15 of them. Checked by the course and the
// program's run of every a given (tests/exercises_test.cpp).
std::optional<u64> root_of_one_witness(Draws& draws, const Composite& c) {
    if (c.z == 0 || c.factors.size() < 2) return std::nullopt;
    std::vector<u64> powers;  // the prime powers of n
    for (std::size_t i = 0; i < c.factors.size(); ++i) {
        if (i > 0 && c.factors[i] == c.factors[i - 1])
            powers.back() *= c.factors[i];
        else
            powers.push_back(c.factors[i]);
    }
    if (powers.size() < 2) return std::nullopt;
    std::vector<u64> exponents;
    int odd = 0;
    for (std::size_t i = 0; i < powers.size(); ++i) {
        exponents.push_back(draws.within(1, u64{1} << 20));
        odd += static_cast<int>(exponents.back() % 2);
    }
    if (odd == 0 || odd == static_cast<int>(powers.size())) exponents[draws.below(powers.size())] ^= 1;
    u64 a = 0, modulus = 1;
    for (std::size_t i = 0; i < powers.size(); ++i) {
        u64 residue = pow_mod_exact(c.z, exponents[i], powers[i]);
        a = modulus == 1 ? residue : crt(a, modulus, residue, powers[i]);
        modulus *= powers[i];
    }
    if (a < 2) return std::nullopt;
    return a;
}

SmallComposites small_composites(Range range) {
    SmallComposites found;
    for (u64 n = std::max<u64>(9, range.low | 1); n <= range.high; n += 2) {
        // The search first: where it stops n is composite, with no need of
        // the primality test; every prime gets past it.
        Search search = search_of(n);
        if (search.z == 0 && !search.stops) continue;
        if (search.z != 0 && is_prime(n)) continue;
        std::vector<u64> factors = small_factors(n);
        bool carmichael = korselt(n, factors);
        if (search.z != 0)
            found.passing.push_back({n, factors, carmichael, search.z});
        else if (carmichael)
            found.carmichael.push_back({n, factors, true, 0});
    }
    return found;
}

}  // namespace rootmod
