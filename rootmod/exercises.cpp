#include "rootmod/exercises.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace rootmod {

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// a*b mod n, exact, for n < 2^64.
u64 mul(u64 a, u64 b, u64 n) { return static_cast<u64>(static_cast<u128>(a) * b % n); }

// a^e mod n by repeated squaring: O(log e) products.
u64 power(u64 a, u64 e, u64 n) {
    u64 result = 1 % n;
    a %= n;
    for (; e > 0; e >>= 1) {
        if (e & 1) result = mul(result, a, n);
        a = mul(a, a, n);
    }
    return result;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The odd numbers of `digits` digits above 2, the candidates for p.
struct Range {
    u64 low, high;
};

Range range_of(int digits) {
    u64 high = 1;
    for (int i = 0; i < digits; ++i) high *= 10;
    return {std::max<u64>(3, high / 10), high - 1};
}

u64 odd_in(Draws& draws, Range range) {
    u64 n = static_cast<u64>(
        draws.between(static_cast<std::int64_t>(range.low), static_cast<std::int64_t>(range.high)));
    return n | 1;  // range.high is odd: n stays in the range
}

// Draws are bounded, so that a sheet is made in bounded time whatever the
// digits; every kind that exists at the digits is found well within them.
constexpr int draw_limit = 200000;

// An odd prime of the range, p = 3 (mod 4) when `three_mod_four`, else any
// (any_residue) or p = 1 (mod 4); 0 when none was found.
enum class Mod4 { any, one, three };
u64 prime_in(Draws& draws, Range range, Mod4 mod4) {
    for (int i = 0; i < draw_limit; ++i) {
        u64 n = odd_in(draws, range);
        if (mod4 == Mod4::one && n % 4 != 1) continue;
        if (mod4 == Mod4::three && n % 4 != 3) continue;
        if (is_prime(n)) return n;
    }
    return 0;
}

// A prime p of the range with p - 1 = 2^k*m, k at least two thirds of the
// bits there are room for; 0 when none was found.
u64 prime_with_large_k(Draws& draws, Range range) {
    int top = 0;
    while ((range.high - 1) >> (top + 1) != 0) ++top;  // 2^top <= high - 1
    int least = std::max(2, 2 * top / 3);
    for (int i = 0; i < draw_limit; ++i) {
        int k = static_cast<int>(draws.between(least, top));
        u64 step = u64{1} << k;
        u64 m_low = (range.low - 1 + step - 1) / step, m_high = (range.high - 1) / step;
        if (m_low > m_high) continue;
        u64 m = static_cast<u64>(
            draws.between(static_cast<std::int64_t>(m_low), static_cast<std::int64_t>(m_high)));
        if (m % 2 == 0) continue;
        u64 p = 1 + step * m;
        if (is_prime(p)) return p;
    }
    return 0;
}

// The prime factors of n by trial division, for n up to about 10^14.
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

// Korselt's criterion: n is a Carmichael number when it is composite,
// squarefree and p - 1 divides n - 1 for each of its prime factors p.
bool korselt(u64 n, const std::vector<u64>& factors) {
    if (factors.size() < 2) return false;
    for (std::size_t i = 0; i < factors.size(); ++i) {
        if (i > 0 && factors[i] == factors[i - 1]) return false;
        if ((n - 1) % (factors[i] - 1) != 0) return false;
    }
    return true;
}

// How the program's search for a non-residue, from 10001 upward, ends for
// an odd composite n: past Euler's criterion (the first z with
// z^((n-1)/2) other than 0 and 1 gives -1), stopped by it (it gives
// another value), or neither within `search_limit` candidates. Only past it
// can Fermat's test or a square root of 1 show n composite.
enum class Search { passes, stops, long_search };
constexpr u64 search_limit = 200;
Search euler_search(u64 n) {
    for (u64 z = 10001; z < 10001 + search_limit; ++z) {
        u64 w = power(z, (n - 1) / 2, n);
        if (w == n - 1) return Search::passes;
        if (w > 1) return Search::stops;
    }
    return Search::long_search;
}

// An odd composite with its factors (none when unknown) and whether it is a
// Carmichael number.
struct Composite {
    u64 n;
    std::vector<u64> factors;
    bool carmichael;
};

// The composites of a sheet: Carmichael numbers whose search stops at
// Euler's criterion, and composites (Carmichael or not) that get past it.
struct Pool {
    bool ready = false;
    std::vector<Composite> stopping, passing;
};

// Up to `wanted` of each, from a drawn start on. Up to 7 digits odd numbers
// in turn: those that pass Fermat's test to base 2 are factored and held to
// Korselt's criterion, and any composite that gets past the search is kept.
// Above, Chernick's Carmichael numbers (6k+1)(12k+1)(18k+1) with their three
// factors prime, k in turn (at 8 digits and more some k gives one); their
// search never gets past Euler's criterion, and for odd k only a z with a
// factor of n stops it, so those are left out.
Pool composites_in(Draws& draws, Range range, int digits, std::size_t wanted) {
    Pool pool;
    pool.ready = true;
    if (digits <= 7) {
        u64 count = (range.high - range.low) / 2 + 1, start = odd_in(draws, range);
        u64 first_odd = range.low | 1;
        constexpr u64 scan_limit = 400000;
        for (u64 i = 0; i < count && i < scan_limit; ++i) {
            if (pool.stopping.size() >= wanted && pool.passing.size() >= wanted) break;
            u64 n = first_odd + ((start - first_odd) / 2 + i) % count * 2;
            if (is_prime(n)) continue;
            Search search = euler_search(n);
            bool fermat_liar = power(2, n - 1, n) == 1;
            if (search == Search::long_search || (search == Search::stops && !fermat_liar)) continue;
            std::vector<u64> factors = small_factors(n);
            Composite c{n, factors, fermat_liar && korselt(n, factors)};
            if (search == Search::passes && pool.passing.size() < wanted)
                pool.passing.push_back(c);
            else if (search == Search::stops && c.carmichael && pool.stopping.size() < wanted)
                pool.stopping.push_back(c);
        }
        return pool;
    }
    auto chernick = [](u64 k) { return std::array<u64, 3>{6 * k + 1, 12 * k + 1, 18 * k + 1}; };
    auto product = [](const std::array<u64, 3>& f) { return f[0] * f[1] * f[2]; };
    u64 k_low = 1;
    while (product(chernick(k_low)) < range.low) ++k_low;
    u64 k_high = k_low;
    while (product(chernick(k_high + 1)) <= range.high) ++k_high;
    if (product(chernick(k_low)) > range.high) return pool;
    u64 count = k_high - k_low + 1, start = draws.below(count);
    for (u64 i = 0; i < count && pool.stopping.size() < wanted; ++i) {
        auto f = chernick(k_low + (start + i) % count);
        u64 n = product(f);
        if (is_prime(f[0]) && is_prime(f[1]) && is_prime(f[2]) && euler_search(n) == Search::stops)
            pool.stopping.push_back({n, {f[0], f[1], f[2]}, true});
    }
    return pool;
}

std::string product_text(const std::vector<u64>& factors) {
    std::string text;
    for (u64 f : factors) text += (text.empty() ? "" : "∙") + std::to_string(f);
    return text;
}

// What a sheet's exercise is chosen to show.
enum class Kind { three_mod_four, many_passes, passes, no_root, euler, fermat, roots_of_one };

constexpr std::array<Kind, 3> composite_kinds = {Kind::euler, Kind::fermat, Kind::roots_of_one};

// The kinds of a sheet, in the order they come in (shuffled afterwards): the
// primes where a has a root first and most often, one without a root, and
// composites among them; `composite` stands for the next composite kind.
struct Slot {
    bool composite;
    Kind kind;
};
constexpr std::array<Slot, 10> slot_pattern = {{
    {false, Kind::passes},
    {false, Kind::three_mod_four},
    {false, Kind::many_passes},
    {false, Kind::no_root},
    {true, Kind::euler},
    {false, Kind::many_passes},
    {false, Kind::three_mod_four},
    {true, Kind::euler},
    {false, Kind::passes},
    {true, Kind::euler},
}};

struct Choice {
    u64 a = 0, p = 0;
    std::string note;
};

// One try at an exercise of `kind`: numbers drawn for it, or none when the
// drawing found nothing of that kind. Its path is checked afterwards.
std::optional<Choice> draw(Kind kind, Draws& draws, Range range, const Pool& pool, int attempt) {
    Choice c;
    switch (kind) {
    case Kind::three_mod_four:
    case Kind::passes: {
        c.p = prime_in(draws, range, kind == Kind::three_mod_four ? Mod4::three : Mod4::one);
        if (c.p == 0) return std::nullopt;
        u64 x = static_cast<u64>(draws.between(1, static_cast<std::int64_t>(c.p - 1)));
        c.a = mul(x, x, c.p);
        if (kind == Kind::three_mod_four) c.note = "p ≡ 3 (mod 4): the first approximation is the root.";
        return c;
    }
    case Kind::many_passes: {
        c.p = prime_with_large_k(draws, range);
        if (c.p == 0) return std::nullopt;
        u64 x = static_cast<u64>(draws.between(1, static_cast<std::int64_t>(c.p - 1)));
        c.a = mul(x, x, c.p);
        int k = 0;
        while (((c.p - 1) >> (k + 1) << (k + 1)) == c.p - 1) ++k;
        c.note = "p - 1 = 2^" + std::to_string(k) + "∙" + std::to_string((c.p - 1) >> k) +
                 ": a long table of passes.";
        return c;
    }
    case Kind::no_root: {
        c.p = prime_in(draws, range, Mod4::any);
        if (c.p == 0) return std::nullopt;
        for (int i = 0; i < draw_limit; ++i) {
            c.a = static_cast<u64>(draws.between(2, static_cast<std::int64_t>(c.p - 1)));
            if (power(c.a, (c.p - 1) / 2, c.p) == c.p - 1) {
                c.note = "a has no square root modulo p.";
                return c;
            }
        }
        return std::nullopt;
    }
    case Kind::euler:
    case Kind::fermat:
    case Kind::roots_of_one: {
        // Euler's criterion shows most composites: now and then any odd one
        // (whose search stops soon), else Carmichael numbers, which pass
        // Fermat's test for every a prime to them. Past the search, Fermat's
        // test fails for an a sharing a factor with p.
        const std::vector<Composite>& some = kind == Kind::euler ? pool.stopping : pool.passing;
        std::optional<Composite> chosen;
        if (!some.empty() && (kind != Kind::euler || attempt % 2 == 0)) {
            chosen = some[draws.below(some.size())];
        } else if (kind != Kind::euler) {
            return std::nullopt;
        } else {
            for (int i = 0; i < draw_limit && !chosen; ++i) {
                u64 n = odd_in(draws, range);
                if (!is_prime(n) && euler_search(n) == Search::stops) chosen = Composite{n, {}, false};
            }
            if (!chosen) return std::nullopt;
        }
        c.p = chosen->n;
        if (kind == Kind::fermat && !chosen->factors.empty()) {
            u64 f = chosen->factors[draws.below(chosen->factors.size())];
            c.a = f * static_cast<u64>(draws.between(1, static_cast<std::int64_t>(c.p / f - 1)));
        } else {
            c.a = static_cast<u64>(draws.between(2, static_cast<std::int64_t>(c.p - 1)));
        }
        std::string reason = kind == Kind::euler    ? "Euler's criterion shows it."
                             : kind == Kind::fermat ? "Fermat's little theorem shows it."
                                                    : "a square root of 1 other than ±1 shows it.";
        c.note = "p is composite";
        if (!chosen->factors.empty())
            c.note +=
                " (" + product_text(chosen->factors) + (chosen->carmichael ? ", a Carmichael number)" : ")");
        c.note += ": " + reason;
        return c;
    }
    }
    return std::nullopt;
}

Path path_wanted(Kind kind) {
    switch (kind) {
    case Kind::three_mod_four: return Path::root_at_once;
    case Kind::many_passes:
    case Kind::passes: return Path::root_by_passes;
    case Kind::no_root: return Path::no_root;
    case Kind::euler: return Path::euler;
    case Kind::fermat: return Path::fermat;
    case Kind::roots_of_one: return Path::roots_of_one;
    }
    return Path::other;
}

// Tries at one exercise of a kind, each a run of the program.
constexpr int tries = 60;

}  // namespace

bool is_strong_probable_prime(u64 n, u64 base) {
    u64 m = n - 1;
    int k = 0;
    while (m % 2 == 0) {
        m /= 2;
        ++k;
    }
    u64 x = power(base, m, n);
    if (x == 1 || x == n - 1) return true;
    for (int i = 1; i < k; ++i) {
        x = mul(x, x, n);
        if (x == n - 1) return true;
    }
    return false;
}

bool is_prime(u64 n) {
    constexpr std::array<u64, 12> bases = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    if (n < 2) return false;
    for (u64 b : bases)
        if (n % b == 0) return n == b;
    for (u64 b : bases)
        if (!is_strong_probable_prime(n, b)) return false;
    return true;
}

Path path_of(const std::string& text) {
    // The stops' own words; the root's line names (mod p) last.
    if (contains(text, "^((p-1)/2) ")) return Path::euler;
    if (contains(text, "^(p-1) ")) return Path::fermat;
    if (contains(text, " (mod p)\nbut ")) return Path::roots_of_one;
    if (contains(text, " is a quadratic nonresidue of ")) return Path::no_root;
    if (contains(text, "composite") || contains(text, "incorrect") || contains(text, "must"))
        return Path::other;
    return contains(text, " is a quadratic nonresidue (mod ") ? Path::root_by_passes : Path::root_at_once;
}

int passes_of(const std::string& text) {
    std::size_t header = text.find("       n   k   k'");
    if (header == std::string::npos) return 0;
    int rows = 0;
    // Rows of numbers follow the header's empty row, up to the root's line.
    for (std::size_t at = text.find('\n', header) + 2; at < text.size();) {
        std::size_t end = text.find('\n', at);
        std::string_view row(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
        if (row.empty() || row.find_first_not_of("0123456789 ") != std::string_view::npos) break;
        ++rows;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return std::max(0, rows - 1);
}

std::vector<Exercise> choose_exercises(Draws& draws, int digits, int count, const RunAnswers& run) {
    Range range = range_of(digits);
    std::vector<Kind> kinds;
    std::size_t next_composite = draws.below(composite_kinds.size());
    for (int i = 0; i < count; ++i) {
        Slot slot = slot_pattern[static_cast<std::size_t>(i) % slot_pattern.size()];
        kinds.push_back(slot.composite ? composite_kinds[next_composite++ % composite_kinds.size()]
                                       : slot.kind);
    }
    for (std::size_t i = kinds.size(); i > 1; --i) std::swap(kinds[i - 1], kinds[draws.below(i)]);

    // The composites' pool, drawn once for the sheet.
    Pool pool;
    for (Kind kind : kinds)
        if (path_wanted(kind) >= Path::euler && !pool.ready) {
            Draws own = draws.part(kinds.size());
            pool = composites_in(own, range, digits, 16);
        }

    std::vector<Exercise> exercises;
    std::set<std::pair<u64, u64>> taken;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        Draws own = draws.part(i);
        // The kind chosen, else (where the digits allow none of it) the other
        // composite kinds, and at the last a prime with a root.
        std::vector<Kind> order = {kinds[i]};
        if (path_wanted(kinds[i]) >= Path::euler)
            for (Kind other : composite_kinds)
                if (other != kinds[i]) order.push_back(other);
        order.push_back(Kind::passes);
        std::optional<Exercise> found;
        for (Kind kind : order) {
            for (int attempt = 0; attempt < tries && !found; ++attempt) {
                std::optional<Choice> c = draw(kind, own, range, pool, attempt);
                if (!c) break;
                if (taken.count({c->a, c->p}) != 0 && attempt < tries / 2) continue;
                std::vector<std::string> answers = {std::to_string(c->a), std::to_string(c->p)};
                std::string text = run(answers);
                if (path_of(text) != path_wanted(kind)) continue;
                if (kind == Kind::many_passes && passes_of(text) < 2 && digits > 1) continue;
                taken.insert({c->a, c->p});
                found = Exercise{answers, "Find x with x² ≡ " + answers[0] + " (mod " + answers[1] + ").",
                                 c->note};
            }
            if (found) break;
        }
        if (found) exercises.push_back(*found);
    }
    return exercises;
}

}  // namespace rootmod
