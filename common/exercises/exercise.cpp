/*
 * Serves a sheet at three stages: spreading sizes before exercises are chosen, wording how a run
 * ended for the key, and ordering the finished list. The functions share no state; the one thing
 * carried between calls is the caller's generator, which only a shuffle advances.
 */
#include "common/exercises/exercise.hpp"

#include <algorithm>
#include <utility>

std::vector<int> spread_sizes(const Request& request) {
    // low + i*(high - low)/(count - 1), rounded: both ends come in.
    std::vector<int> sizes;
    // At least one step, so that a single exercise gets low_digits instead of a division by zero.
    const int span = request.high_digits - request.low_digits, steps = std::max(1, request.count - 1);
    // Adding half the divisor rounds to nearest in integers. For 10 exercises over 5-8, span is 3
    // and steps 9: i = 1 gives 15/18 = 0, size 5; i = 2 gives 21/18 = 1, size 6.
    for (int i = 0; i < request.count; ++i)
        sizes.push_back(request.low_digits + (2 * i * span + steps) / (2 * steps));
    return sizes;
}

std::string joined_text(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    std::string text;
    text.reserve(size);
    for (std::string_view piece : pieces) text += piece;
    return text;
}

std::string outcome_text(const Outcome& outcome) {
    // Named strings, because joined_text takes views and these must outlive the call.
    const std::string value = std::to_string(outcome.value), modulus = std::to_string(outcome.modulus);
    switch (outcome.kind) {
    case Outcome::Kind::none: return "The run ended without a result.";
    case Outcome::Kind::root: return joined_text({"$x ≡ ±", value, " (mod ", modulus, ")$"});
    case Outcome::Kind::no_root: return "No root: $a$ is a quadratic nonresidue of $p$.";
    case Outcome::Kind::even: return "$p$ is even, so composite.";
    case Outcome::Kind::composite_by_euler: return "$p$ is composite, shown by Euler's criterion.";
    case Outcome::Kind::composite_by_fermat: return "$p$ is composite, shown by Fermat's little theorem.";
    case Outcome::Kind::composite_by_root_of_one:
        return "$p$ is composite, shown by a square root of $1$ other than $±1$.";
    case Outcome::Kind::order_not_fallen: return "$p$ is composite: the order of $b$ did not fall.";
    case Outcome::Kind::wrong_answer: return "The method's answer is wrong, so $p$ is not prime.";
    case Outcome::Kind::modulus_too_big: return "The modulus is above $10^(18)$.";
    case Outcome::Kind::negative_exponent: return "A power with a negative exponent.";
    case Outcome::Kind::residue: return joined_text({"$s ≡ ", value, " (mod ", modulus, ")$"});
    case Outcome::Kind::modulus_out_of_range: return "The modulus is out of range.";
    case Outcome::Kind::refused: return "An answer was refused.";
    case Outcome::Kind::missing_answer: return "An answer was missing.";
    case Outcome::Kind::run_time_error: return joined_text({"Run-time error ", value, "."});
    case Outcome::Kind::break_typed: return "The run was broken off.";
    }
    // Every enumerator returns above; there is no default, so a compiler can warn when a new kind
    // lacks its text.
    return {};
}

void put_in_order(std::vector<Exercise>& exercises, bool shuffled, Draws& draws) {
    if (!shuffled) {
        std::stable_sort(exercises.begin(), exercises.end(),
                         [](const Exercise& x, const Exercise& y) { return x.rank < y.rank; });
        return;
    }
    // Fisher-Yates from the back: place i - 1 swaps with one of the first i, itself included.
    // Stopping at 1 keeps below's argument positive and leaves an empty list alone.
    for (std::size_t i = exercises.size(); i > 1; --i) std::swap(exercises[i - 1], exercises[draws.below(i)]);
}
