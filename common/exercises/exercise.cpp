#include "common/exercises/exercise.hpp"

#include <algorithm>
#include <utility>

std::vector<int> spread_sizes(const Request& request) {
    // low + i*(high - low)/(count - 1), rounded: both ends come in.
    std::vector<int> sizes;
    const int span = request.high_digits - request.low_digits, steps = std::max(1, request.count - 1);
    for (int i = 0; i < request.count; ++i)
        sizes.push_back(request.low_digits + (2 * i * span + steps) / (2 * steps));
    return sizes;
}

void put_in_order(std::vector<Exercise>& exercises, bool shuffled, Draws& draws) {
    if (!shuffled) {
        std::stable_sort(exercises.begin(), exercises.end(),
                         [](const Exercise& x, const Exercise& y) { return x.rank < y.rank; });
        return;
    }
    for (std::size_t i = exercises.size(); i > 1; --i) std::swap(exercises[i - 1], exercises[draws.below(i)]);
}
