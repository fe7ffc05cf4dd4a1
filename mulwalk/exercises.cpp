#include "mulwalk/exercises.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace mulwalk {

namespace {

// The product's text as the problem states it: a negative factor in brackets.
std::string factor_text(std::int64_t v) {
    std::string text = std::to_string(v);
    return v < 0 ? "(" + text + ")" : text;
}

// Tries at one exercise, each a run of the program.
constexpr int tries = 100;

}  // namespace

bool takes_direct_path(const std::string& text) {
    return text.find(", we may calculate a*b,") != std::string::npos;
}

std::vector<Exercise> choose_exercises(Draws& draws, int digits, int count, const RunAnswers& run) {
    std::int64_t root = 1;
    for (int i = 0; i < digits; ++i) root *= 10;
    const std::int64_t limit = root * root;
    // limit/3 rounded to nearest is the digit 3, 2d times, as the program asks.
    const std::int64_t max_m = limit / 3;

    // Half of them direct (m < 10^d), half by the loop, in a drawn order.
    std::vector<bool> direct;
    for (int i = 0; i < count; ++i) direct.push_back(i % 2 == 0);
    for (std::size_t i = direct.size(); i > 1; --i) {
        std::size_t j = draws.below(i);
        bool t = direct[i - 1];
        direct[i - 1] = direct[j];
        direct[j] = t;
    }

    std::vector<Exercise> exercises;
    std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> taken;
    for (std::size_t i = 0; i < direct.size(); ++i) {
        Draws own = draws.part(i);
        for (int attempt = 0; attempt < tries; ++attempt) {
            // m of 2 and more (1 makes every residue 0), within the path's range.
            std::int64_t m = direct[i] ? own.between(2, root - 1) : own.between(root, max_m);
            std::int64_t a = own.between(-limit, limit), b = own.between(-limit, limit);
            if (taken.count({a, b, m}) != 0) continue;
            std::vector<std::string> answers = {std::to_string(digits), std::to_string(a), std::to_string(b),
                                                std::to_string(m)};
            if (takes_direct_path(run(answers)) != direct[i]) continue;
            taken.insert({a, b, m});
            exercises.push_back({answers,
                                 "Reduce " + factor_text(a) + "*" + factor_text(b) + " modulo " + answers[3] +
                                     " with arithmetic up to " + std::to_string(2 * digits) +
                                     " digits (d = " + answers[0] + ").",
                                 direct[i] ? "m < 10^d: the direct path." : "m ≥ 10^d: the loop."});
            break;
        }
    }
    return exercises;
}

}  // namespace mulwalk
