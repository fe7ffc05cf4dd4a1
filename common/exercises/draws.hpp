// The generator the exercise sheets draw their numbers from: the project's
// own (splitmix64) with its own mapping onto a range, so that one seed gives
// the same numbers, and so the same sheet, on every platform and compiler:
// the standard library's distributions differ between implementations.
#pragma once

#include <cstdint>

class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}

    // The next 64 bits: splitmix64 (Steele, Lea and Flood), whose outputs
    // pass BigCrush and whose state steps through every 64-bit value.
    std::uint64_t next() {
        std::uint64_t z = state_ += 0x9e3779b97f4a7c15u;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n), n > 0: draws below the largest multiple of n that
    // fits in 2^64 are kept, the rest drawn again, so no value is favoured.
    std::uint64_t below(std::uint64_t n) {
        std::uint64_t rejected = (0 - n) % n;  // 2^64 mod n
        for (;;) {
            std::uint64_t x = next();
            if (x >= rejected) return x % n;
        }
    }

    // Uniform in [low, high], low <= high.
    std::int64_t between(std::int64_t low, std::int64_t high) {
        std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        std::uint64_t x = span == UINT64_MAX ? next() : below(span + 1);
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + x);
    }

    // Uniform in [low, high] for unsigned bounds, low <= high.
    std::uint64_t within(std::uint64_t low, std::uint64_t high) {
        return high - low == UINT64_MAX ? next() : low + below(high - low + 1);
    }

    // A generator of its own for part `index` of this one's work, so that
    // what one part draws does not move the numbers of the next.
    Draws part(std::uint64_t index) const {
        Draws mixed(state_ ^ (index * 0xd1b54a32d192ed03u));
        mixed.next();
        return Draws(mixed.next());
    }

private:
    std::uint64_t state_;
};
