// Exact reference arithmetic on 128-bit integers, for the tests and the
// benchmarks: what the residue routines must agree with. Moduli are positive
// and below 2^63; every product of two residues fits in 128 bits.
#pragma once

#include <cstdint>

namespace exact {

// The least residue of v modulo m, 0 .. m-1, for any sign of v.
inline std::int64_t residue(__int128 v, std::int64_t m) {
    __int128 r = v % m;
    if (r < 0) r += m;
    return static_cast<std::int64_t>(r);
}

// a * b reduced modulo m, exactly. Cost: one 128-bit product and division.
inline std::int64_t product(std::int64_t a, std::int64_t b, std::int64_t m) {
    return residue(static_cast<__int128>(a) * b, m);
}

// a^e reduced modulo m by square and multiply, e >= 0. As the routine under
// test does, e = 0 gives 1 unreduced (also for m = 1); every other exponent
// ends on a reduction. Cost: about 2 log2(e) products.
inline std::int64_t power(std::int64_t a, std::int64_t e, std::int64_t m) {
    using u128 = unsigned __int128;
    auto base = static_cast<u128>(residue(a, m));
    u128 y = 1;
    for (; e > 0; e >>= 1) {
        if ((e & 1) != 0) y = y * base % static_cast<u128>(m);
        base = base * base % static_cast<u128>(m);
    }
    return static_cast<std::int64_t>(y);
}

// Whether n is prime: Miller-Rabin with the first twelve prime bases, exact
// below 3.3 * 10^24, so for every 64-bit n. Checked against trial division in
// tests/sqrt_mod_test.cpp. Cost: twelve powers.
inline bool is_prime(std::uint64_t n) {
    if (n < 2) return false;
    const std::uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    for (std::uint64_t q : bases)
        if (n % q == 0) return n == q;
    using u128 = unsigned __int128;
    auto mul = [n](std::uint64_t x, std::uint64_t y) { return static_cast<std::uint64_t>(u128(x) * y % n); };
    std::uint64_t d = n - 1;
    int s = 0;
    while (d % 2 == 0) {
        d /= 2;
        ++s;
    }
    for (std::uint64_t q : bases) {
        std::uint64_t y = 1, base = q;
        for (std::uint64_t e = d; e > 0; e >>= 1) {
            if ((e & 1) != 0) y = mul(y, base);
            base = mul(base, base);
        }
        if (y == 1 || y == n - 1) continue;
        bool composite = true;
        for (int i = 1; i < s && composite; ++i) {
            y = mul(y, y);
            if (y == n - 1) composite = false;
        }
        if (composite) return false;
    }
    return true;
}

}  // namespace exact
