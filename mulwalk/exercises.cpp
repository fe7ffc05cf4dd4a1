#include "mulwalk/exercises.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace mulwalk {

namespace {

// a*b mod m, exact (m > 0): the result the worked example ends with.
std::int64_t residue(std::int64_t a, std::int64_t b, std::int64_t m) {
    auto least = [m](std::int64_t v) { return static_cast<unsigned __int128>((v % m + m) % m); };
    return static_cast<std::int64_t>(least(a) * least(b) % static_cast<unsigned __int128>(m));
}

// The whole number nearest to n/g, ties to even (n >= 0, g > 0).
std::int64_t nearest_quotient(std::int64_t n, std::int64_t g) {
    std::int64_t q = n / g;
    const std::int64_t r = n % g;
    if (2 * r > g || (2 * r == g && q % 2 != 0)) ++q;
    return q;
}

// Tries at one exercise, each a run of the program.
constexpr int tries = 100;

}  // namespace

int loop_passes(int d, std::int64_t a, std::int64_t m) {
    std::int64_t limit = 1;
    for (int i = 0; i < 2 * d; ++i) limit *= 10;
    const std::int64_t g = limit / m;
    int passes = 0;
    for (std::int64_t rest = (a % m + m) % m; rest > 0; ++passes) rest = nearest_quotient(rest, g);
    return passes;
}

std::string key_item(const std::vector<std::string>& answers, const Outcome& outcome) {
    if (outcome.kind != Outcome::Kind::residue || answers.size() != 4) return outcome_text(outcome);
    return joined_text({"$", answers[1], "*", answers[2], " ≡ ", std::to_string(outcome.value), " (mod ",
                        std::to_string(outcome.modulus), ")$"});
}

std::vector<Exercise> choose_exercises(Draws& draws, const Request& request, const RunAnswers& run) {
    // Half of them direct (m < 10^d), half by the loop, unless one alone is
    // asked for, in a drawn order.
    const bool both = request.wants(0) == request.wants(1);
    std::vector<bool> direct;
    for (int i = 0; i < request.count; ++i) direct.push_back(both ? i % 2 == 0 : request.wants(0));
    for (std::size_t i = direct.size(); i > 1; --i) {
        std::size_t j = draws.below(i);
        bool t = direct[i - 1];
        direct[i - 1] = direct[j];
        direct[j] = t;
    }
    std::vector<int> sizes = spread_sizes(request);

    // A result of 0 teaches little: past d = 1 at most one in twenty.
    const int zeros_allowed = request.count / 20;
    int zeros = 0;
    std::vector<Exercise> exercises;
    std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> taken;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        Draws own = draws.part(i);
        const int digits = sizes[i];
        std::int64_t root = 1;
        for (int j = 0; j < digits; ++j) root *= 10;
        const std::int64_t limit = root * root;
        // limit/3 rounded to nearest is the digit 3, 2d times, as the program asks.
        const std::int64_t max_m = limit / 3;
        for (int attempt = 0; attempt < tries; ++attempt) {
            // m of 4 and more (1 makes every residue 0, 2 and 3 teach
            // little), within the path's range: the program multiplies
            // directly when m < 10^d.
            std::int64_t m = direct[i] ? own.between(4, root - 1) : own.between(root, max_m);
            std::int64_t a = own.between(-limit, limit), b = own.between(-limit, limit);
            if (taken.count({a, b, m}) != 0) continue;
            const bool zero = residue(a, b, m) == 0;
            if (zero && digits > 1 && zeros >= zeros_allowed && attempt < tries - 1) continue;
            std::vector<std::string> answers = {std::to_string(digits), std::to_string(a), std::to_string(b),
                                                std::to_string(m)};
            // The run must end with the residue.
            Run ran = run(answers);
            if (ran.outcome != Outcome{Outcome::Kind::residue, residue(a, b, m), m}) continue;
            taken.insert({a, b, m});
            zeros += zero && digits > 1;
            // Easiest first: the direct path, then the loop by its passes.
            std::array<int, 3> rank = {direct[i] ? 0 : 1, direct[i] ? 0 : loop_passes(digits, a, m), digits};
            exercises.push_back(
                {answers, direct[i] ? "$m < 10^d$: the direct path." : "$m ≥ 10^d$: the loop.", ran, rank});
            break;
        }
    }
    return exercises;
}

}  // namespace mulwalk
