#include "rootmod/exercises.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace rootmod {

namespace {

// The kinds, by their place in exercise_kinds.
enum Kind : int { at_once, passes, many_passes, no_root, euler, fermat, roots_of_one };

constexpr std::array<Kind, 3> composite_kinds = {euler, fermat, roots_of_one};

Path path_wanted(Kind kind) {
    switch (kind) {
    case at_once: return Path::root_at_once;
    case passes:
    case many_passes: return Path::root_by_passes;
    case no_root: return Path::no_root;
    case euler: return Path::euler;
    case fermat: return Path::fermat;
    case roots_of_one: return Path::roots_of_one;
    }
    return Path::other;
}

// The kinds of a sheet of ten in the order they come in (shuffled
// afterwards): the primes where a has a root first and most often, one
// without a root, and three composites among them, one of each diagnosis
// in turn from a drawn one.
struct Slot {
    bool composite;
    Kind kind;
};
constexpr std::array<Slot, 10> slot_pattern = {{
    {false, passes},
    {false, at_once},
    {false, many_passes},
    {false, no_root},
    {true, euler},
    {false, many_passes},
    {false, at_once},
    {true, euler},
    {false, passes},
    {true, euler},
}};

// The kinds of the request's exercises: the pattern in turn, keeping the
// kinds asked for, in a drawn order.
std::vector<Kind> kinds_for(Draws& draws, Request request) {
    bool any = false;
    for (std::size_t kind = 0; kind < exercise_kinds.size(); ++kind)
        any = any || request.wants(static_cast<int>(kind));
    if (!any) request.kinds = ~std::uint32_t{0};
    std::vector<Kind> composites;
    for (Kind kind : composite_kinds)
        if (request.wants(kind)) composites.push_back(kind);
    std::size_t next_composite = composites.empty() ? 0 : draws.below(composites.size());
    std::vector<Kind> kinds;
    for (std::size_t i = 0; static_cast<int>(kinds.size()) < request.count; ++i) {
        Slot slot = slot_pattern[i % slot_pattern.size()];
        if (slot.composite && !composites.empty())
            kinds.push_back(composites[next_composite++ % composites.size()]);
        else if (!slot.composite && request.wants(slot.kind))
            kinds.push_back(slot.kind);
    }
    for (std::size_t i = kinds.size(); i > 1; --i) std::swap(kinds[i - 1], kinds[draws.below(i)]);
    return kinds;
}

u64 odd_in(Draws& draws, Range range) { return draws.within(range.low, range.high) | 1; }

// Draws are bounded, so that a sheet is made in bounded time whatever the
// digits; every kind that exists at the digits is found well within them.
constexpr int draw_limit = 200000;

// An odd prime of the range, p = 1 or 3 (mod 4) or either; 0 when none was
// found.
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
        u64 m = draws.within(m_low, m_high);
        if (m % 2 == 0) continue;
        u64 p = 1 + step * m;
        if (is_prime(p)) return p;
    }
    return 0;
}

// A square modulo the prime p: of 2 to p - 2, so that a is neither 0 nor 1
// (but for p = 3).
u64 square_in(Draws& draws, u64 p) {
    u64 x = p > 3 ? draws.within(2, p - 2) : 1;
    return mul_mod_exact(x, x, p);
}

std::string product_text(const std::vector<u64>& factors) {
    std::string text;
    for (u64 f : factors) text += (text.empty() ? "" : "∙") + std::to_string(f);
    return text;
}

// Where a sheet's composites come from, each found once for its size: all
// of them up to 4 digits, the forms of Carmichael numbers above.
class SmallPools {
public:
    const SmallComposites& of(int digits) {
        auto found = small_.find(digits);
        if (found == small_.end()) found = small_.emplace(digits, small_composites(range_of(digits))).first;
        return found->second;
    }
    const CarmichaelNumbers& carmichael(int digits) {
        auto found = carmichael_.find(digits);
        if (found == carmichael_.end()) found = carmichael_.emplace(digits, range_of(digits)).first;
        return found->second;
    }

private:
    std::map<int, SmallComposites> small_;
    std::map<int, CarmichaelNumbers> carmichael_;
};

// The largest size whose composites are all found by trial; above it they
// are built.
constexpr int largest_small = 4;

// A composite that the search gets past: at most 4 digits any of them, above
// that one built with n - 1 = 2^k*m, k from 1 to 3 (1 up to 6 digits, where
// larger k are too few), or with k = 1 when that finds none.
std::optional<Composite> passing_composite(Draws& draws, int digits, SmallPools& small) {
    if (digits <= largest_small) {
        const std::vector<Composite>& some = small.of(digits).passing;
        if (some.empty()) return std::nullopt;
        return some[draws.below(some.size())];
    }
    int k = digits <= 6 ? 1 : static_cast<int>(draws.between(1, 3));
    std::optional<Composite> built = euler_liar(draws, range_of(digits), k);
    if (!built && k != 1) built = euler_liar(draws, range_of(digits), 1);
    return built;
}

// A Carmichael number whose search may stop at Euler's criterion.
std::optional<Composite> carmichael_composite(Draws& draws, int digits, SmallPools& small) {
    if (digits <= largest_small) {
        const std::vector<Composite>& some = small.of(digits).carmichael;
        if (some.empty()) return std::nullopt;
        return some[draws.below(some.size())];
    }
    return small.carmichael(digits).draw(draws);
}

struct Choice {
    u64 a = 0, p = 0;
    std::string note;
};

// One try at an exercise of `kind` with p of `digits` digits: numbers drawn
// for it, or none when the drawing found nothing of that kind. Its course
// and its run are checked afterwards.
std::optional<Choice> draw(Kind kind, Draws& draws, int digits, SmallPools& small) {
    const Range range = range_of(digits);
    Choice c;
    switch (kind) {
    case at_once:
    case passes: {
        c.p = prime_in(draws, range, kind == at_once ? Mod4::three : Mod4::one);
        if (c.p == 0) return std::nullopt;
        c.a = square_in(draws, c.p);
        if (kind == at_once) c.note = "$p ≡ 3 (mod 4)$: the first approximation is the root.";
        return c;
    }
    case many_passes: {
        c.p = prime_with_large_k(draws, range);
        if (c.p == 0) return std::nullopt;
        c.a = square_in(draws, c.p);
        int k = __builtin_ctzll(c.p - 1);
        c.note = "$p - 1 = 2^(" + std::to_string(k) + ")∙" + std::to_string((c.p - 1) >> k) +
                 "$: a long table of passes.";
        return c;
    }
    case no_root: {
        c.p = prime_in(draws, range, Mod4::any);
        if (c.p == 0) return std::nullopt;
        for (int i = 0; i < draw_limit; ++i) {
            c.a = draws.within(2, c.p - 1);
            if (pow_mod_exact(c.a, (c.p - 1) / 2, c.p) == c.p - 1) return c;
        }
        return std::nullopt;
    }
    case euler:
    case fermat:
    case roots_of_one: {
        std::optional<Composite> chosen;
        std::optional<u64> a;
        if (kind == euler) {
            // Half of them Carmichael numbers, which pass Fermat's test for
            // every a prime to them; the rest any odd composite (whose search
            // soon stops).
            if (draws.below(2) == 0) chosen = carmichael_composite(draws, digits, small);
            for (int i = 0; i < draw_limit && !chosen; ++i) {
                u64 n = odd_in(draws, range);
                if (n >= 9 && !is_prime(n)) chosen = Composite{n, {}, false, 0};
            }
            if (!chosen) return std::nullopt;
            a = draws.within(2, chosen->n - 1);
        } else {
            chosen = passing_composite(draws, digits, small);
            if (!chosen) return std::nullopt;
            a = kind == fermat ? fermat_witness(draws, *chosen) : root_of_one_witness(draws, *chosen);
            if (!a) return Choice{};  // this one will not do: the next try
        }
        c.p = chosen->n;
        c.a = *a;
        return c;
    }
    }
    return std::nullopt;
}

// Tries at one exercise of a kind; only those whose course takes the path
// are run through the program.
constexpr int tries = 60;

}  // namespace

bool ends_as(Path path, const Outcome& outcome, u64 a) {
    switch (path) {
    case Path::root_at_once:
    case Path::root_by_passes: {
        if (outcome.kind != Outcome::Kind::root || outcome.modulus <= 0 || outcome.value < 0) return false;
        const u64 x = static_cast<u64>(outcome.value), p = static_cast<u64>(outcome.modulus);
        return mul_mod_exact(x, x, p) == a % p;
    }
    case Path::no_root: return outcome.kind == Outcome::Kind::no_root;
    case Path::euler: return outcome.kind == Outcome::Kind::composite_by_euler;
    case Path::fermat: return outcome.kind == Outcome::Kind::composite_by_fermat;
    case Path::roots_of_one: return outcome.kind == Outcome::Kind::composite_by_root_of_one;
    case Path::other: return false;
    }
    return false;
}

std::string key_item(const std::vector<std::string>& answers, const Outcome& outcome) {
    const std::string& a = answers.at(0);
    const std::string& p = answers.at(1);
    // The criterion that showed p composite, as the key names it.
    std::string_view shown_by;
    switch (outcome.kind) {
    case Outcome::Kind::root: {
        // One root where x and p - x are the same.
        const bool one = outcome.value == 0 || 2 * outcome.value == outcome.modulus;
        return joined_text({one ? "$x ≡ " : "$x ≡ ±", std::to_string(outcome.value), " (mod ",
                            std::to_string(outcome.modulus), ")$"});
    }
    case Outcome::Kind::no_root:
        return joined_text({"No root: $", a, "$ is a quadratic nonresidue of $", p, "$, as $", a,
                            "^((p-1)/2) ≡ -1 (mod ", p, ")$."});
    case Outcome::Kind::composite_by_euler: shown_by = "Euler's criterion"; break;
    case Outcome::Kind::composite_by_fermat: shown_by = "Fermat's little theorem"; break;
    case Outcome::Kind::composite_by_root_of_one: shown_by = "a square root of $1$ other than $±1$"; break;
    case Outcome::Kind::order_not_fallen: shown_by = "the order of $b$, which did not fall"; break;
    case Outcome::Kind::none:
    case Outcome::Kind::even:
    case Outcome::Kind::wrong_answer:
    case Outcome::Kind::modulus_too_big:
    case Outcome::Kind::negative_exponent:
    case Outcome::Kind::residue:
    case Outcome::Kind::modulus_out_of_range:
    case Outcome::Kind::refused:
    case Outcome::Kind::missing_answer:
    case Outcome::Kind::run_time_error:
    case Outcome::Kind::break_typed: return outcome_text(outcome);
    }
    // p composite: its factors, whether a Carmichael number, the criterion,
    // and whether x² ≡ a has a solution modulo p all the same.
    const u64 n = std::stoull(p), residue = std::stoull(a) % n;
    const std::vector<u64> factors = factors_of(n);
    const bool solvable = has_square_root(residue, factors);
    return joined_text({"$p = ", p, " = ", product_text(factors), "$",
                        korselt(n, factors) ? ", a Carmichael number," : "", " is composite, shown by ",
                        shown_by, solvable ? "; $x² ≡ " : "", solvable ? a : "", solvable ? " (mod " : "",
                        solvable ? p : "", solvable ? ")$ is solvable all the same" : "", "."});
}

std::vector<Exercise> choose_exercises(Draws& draws, const Request& request, const RunAnswers& run) {
    std::vector<Kind> kinds = kinds_for(draws, request);
    std::vector<int> sizes = spread_sizes(request);
    SmallPools small;
    std::vector<Exercise> exercises;
    std::set<std::pair<u64, u64>> taken;
    std::set<u64> moduli;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        Draws own = draws.part(i);
        const int digits = sizes[i];
        // The kind chosen, else (where the digits allow none of it) the other
        // composite kinds, and at the last a prime with a root.
        std::vector<Kind> order = {kinds[i]};
        if (path_wanted(kinds[i]) >= Path::euler)
            for (Kind other : composite_kinds)
                if (other != kinds[i]) order.push_back(other);
        if (kinds[i] != passes) order.push_back(passes);
        std::optional<Exercise> found;
        for (Kind kind : order) {
            for (int attempt = 0; attempt < tries && !found; ++attempt) {
                std::optional<Choice> c = draw(kind, own, digits, small);
                if (!c) break;
                if (c->p == 0) continue;
                // The same p (and so the same exercise) only where the digits
                // leave no other.
                if (moduli.count(c->p) != 0 && attempt < tries / 2) continue;
                if (taken.count({c->a, c->p}) != 0 && attempt < tries - 10) continue;
                Course course = course_of(c->a, c->p);
                if (course.path != path_wanted(kind)) continue;
                if (kind == many_passes && course.passes < 2 && digits > 1) continue;
                std::vector<std::string> answers = {std::to_string(c->a), std::to_string(c->p)};
                Run ran = run(answers);
                if (!ends_as(path_wanted(kind), ran.outcome, c->a)) continue;
                taken.insert({c->a, c->p});
                moduli.insert(c->p);
                // Easiest first: the root at once, the tables of passes by k,
                // no root, then the composites, each by its digits.
                int group = kind == at_once ? 0 : kind == passes || kind == many_passes ? 1 : kind - 1;
                found = Exercise{answers, c->note, ran, {group, group == 1 ? course.k : 0, digits}};
            }
            if (found) break;
        }
        if (found) exercises.push_back(std::move(*found));
    }
    return exercises;
}

}  // namespace rootmod
