// Double-width unsigned arithmetic for the software extended format: the
// 128-bit product of two 64-bit words, and a 128-bit by 64-bit division.
//
// Each operation comes twice: a portable version on 32-bit halves, and a
// native one on the compiler's unsigned __int128 where it has one. The plain
// names pick the native version unless WIDE_FORCE_PORTABLE is defined (or
// there is no 128-bit type), so a build can run everything on the portable
// code, and the tests hold the two against each other.
#pragma once

#include <bit>
#include <cstdint>

namespace wide {

struct U128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

struct QuotientRemainder {
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
};

// a * b as 128 bits: four 32x32 products and their carries.
// Checked against the native product on random and extreme words.
inline U128 mul_portable(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // The middle column cannot overflow: three values below 2^32 each.
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

// (hi * 2^64 + lo) / d and its remainder, for hi < d (so the quotient fits
// in 64 bits): Knuth's algorithm D with two 32-bit quotient digits, the
// divisor normalised so that its top bit is set. At most two corrections per
// digit. Checked against the native division on random and extreme operands.
inline QuotientRemainder div_portable(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
    const int s = std::countl_zero(d);
    d <<= s;
    if (s != 0) {
        hi = (hi << s) | (lo >> (64 - s));
        lo <<= s;
    }
    const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFFu;
    const std::uint64_t l1 = lo >> 32, l0 = lo & 0xFFFFFFFFu;

    // One quotient digit of (top * 2^32 + next) / d, where top < d.
    auto digit = [&](std::uint64_t top, std::uint64_t next, std::uint64_t& rest) {
        std::uint64_t q = top / d1;
        std::uint64_t r = top - q * d1;
        while (q > 0xFFFFFFFFu || q * d0 > ((r << 32) | next)) {
            --q;
            r += d1;
            if (r > 0xFFFFFFFFu) break;
        }
        rest = ((top << 32) | next) - q * d;  // wraps to the true value, which is below d
        return q;
    };
    std::uint64_t r1 = 0, r0 = 0;
    const std::uint64_t q1 = digit(hi, l1, r1);
    const std::uint64_t q0 = digit(r1, l0, r0);
    return {(q1 << 32) | q0, r0 >> s};
}

#if defined(__SIZEOF_INT128__)
// a * b as 128 bits, by the compiler's 128-bit type.
inline U128 mul_native(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
}

// (hi * 2^64 + lo) / d and its remainder, for hi < d, by the compiler's
// 128-bit type; on x86-64 a single divq, which has exactly this contract.
inline QuotientRemainder div_native(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
#if defined(__x86_64__)
    std::uint64_t q, r;
    asm("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    return {q, r};
#else
    const unsigned __int128 n = (static_cast<unsigned __int128>(hi) << 64) | lo;
    return {static_cast<std::uint64_t>(n / d), static_cast<std::uint64_t>(n % d)};
#endif
}
#endif

#if defined(__SIZEOF_INT128__) && !defined(WIDE_FORCE_PORTABLE)
inline U128 mul(std::uint64_t a, std::uint64_t b) { return mul_native(a, b); }
inline QuotientRemainder div(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
    return div_native(hi, lo, d);
}
#else
inline U128 mul(std::uint64_t a, std::uint64_t b) { return mul_portable(a, b); }
inline QuotientRemainder div(std::uint64_t hi, std::uint64_t lo, std::uint64_t d) {
    return div_portable(hi, lo, d);
}
#endif

}  // namespace wide
