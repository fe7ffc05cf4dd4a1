// Products and powers of residues modulo m up to 10^18. The working values of
// work.hpp give them in three ways of multiplying, each keeping every
// intermediate product below 2^64 so that only the quotients are rounded and
// the remainder it ends with is exact. Being exact, those values are also
// what integer arithmetic gives: for 1 <= m <= 10^18 the products and powers
// are computed on 64-bit words with 128-bit products instead, and the working
// values' way is kept for every other modulus (where it stops the program
// or, below 1, does what the working values do), for the tests that hold the
// two to each other, and for the search as first written.
#include "rootmod/residue/residue.hpp"

#include <cstdint>

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/extended/wide.hpp"
#include "common/numbers/number_text.hpp"

namespace {

constexpr Work ten_6 = 1000000;
constexpr Work ten_9 = 1000000000;
constexpr Work ten_12 = 1000000000000LL;
constexpr Work ten_18 = 1000000000000000000LL;

[[noreturn]] void modulus_too_big(Whole m) {
    mark(MarkKind::conclusion_begin);
    write_text("Cannot multiply residue classes");
    end_line();
    write_text("because the modulus ");
    write_whole(m);
    write_text(" is too big.");
    end_line();
    end_program({Outcome::Kind::modulus_too_big});
}

// m <= 10^9: the reduced operands are at most 5*10^8, so their product is exact.
Whole plain_remainder(Whole a_prime, Whole b_prime, Whole m) {
    Whole P = a_prime * b_prime;
    Whole Q = P / m;
    Whole R = P - Q * m;
    return R;
}

// m <= 10^12: a' in base 10^6, its high digit times b'*10^6 reduced first, so
// that neither partial product reaches 2.5*10^17.
Whole split_remainder(Whole a_prime, Whole b_prime, Whole m) {
    Whole a_hi = a_prime / ten_6;
    Whole a_lo = a_prime - a_hi * ten_6;
    Whole b_shift = b_prime * ten_6;
    Whole Q = b_shift / m;
    b_shift = b_shift - Q * m;
    Whole sum = a_hi * b_shift;
    sum = a_lo * b_prime + sum;
    Q = sum / m;
    Whole R = sum - Q * m;
    return R;
}

// u*v = hi*10^18 + lo exactly, from digits in base 10^9 (each at most 5*10^8
// in magnitude, from the nearest-integer quotients). Inlined: passing the
// results back through memory costs more than the code it saves.
[[gnu::always_inline]] inline void two_digit_product(Whole u, Whole v, Whole& hi, Whole& lo) {
    Whole u_hi = u / ten_9;
    Whole u_lo = u - u_hi * ten_9;
    Whole v_hi = v / ten_9;
    Whole v_lo = v - v_hi * ten_9;
    lo = u_lo * v_lo;
    hi = u_hi * v_hi;
    Whole mid = u_lo * v_hi + u_hi * v_lo;
    Whole mid_hi = mid / ten_9;
    Whole mid_lo = mid - mid_hi * ten_9;
    hi = hi + mid_hi;
    lo = mid_lo * ten_9 + lo;
}

// m <= 10^18: the quotient is estimated from the rounded product, and both
// a'*b' and q*m are formed exactly in two digits; their difference is small.
Whole two_digit_remainder(Whole a_prime, Whole b_prime, Whole m) {
    Whole H;
    Whole L;
    two_digit_product(a_prime, b_prime, H, L);
    Work X = a_prime * b_prime;
    Whole q = X / m;
    Whole H_prime;
    Whole L_prime;
    two_digit_product(q, m, H_prime, L_prime);
    Whole R = ((H - H_prime) * ten_18 + L) - L_prime;
    return R;
}

}  // namespace

namespace residue_working {

Whole mul_mod(Whole a, Whole b, Whole m) {
    // Into -m/2 .. m/2 first, whatever m is.
    Whole t = a / m;
    Whole a_prime = a - m * t;
    t = b / m;
    Whole b_prime = b - m * t;

    Whole R;
    if (m <= ten_9) {
        R = plain_remainder(a_prime, b_prime, m);
    } else if (m <= ten_12) {
        R = split_remainder(a_prime, b_prime, m);
    } else if (m <= ten_18) {
        R = two_digit_remainder(a_prime, b_prime, m);
    } else {
        modulus_too_big(m);
    }
    // |R| < m, so one addition brings it into 0 .. m-1.
    if (R < 0) R = R + m;
    return R;
}

Whole pow_mod(Whole a, Whole e, Whole m) {
    Whole y = 1;
    if (e < 0) {
        mark(MarkKind::conclusion_begin);
        write_text("Exponent ");
        write_whole(e);
        write_text(" must be  non-negative.");
        end_line();
        end_program({Outcome::Kind::negative_exponent});
    }
    while (e > 0) {
        // The half is stored to nearest, so for an odd e it may be rounded up.
        Whole h = e / 2;
        Work rem = e - 2 * h;
        if (rem == -1) h = h - 1;
        if (rem != 0) y = residue_working::mul_mod(a, y, m);
        a = residue_working::mul_mod(a, a, m);
        e = h;
    }
    return y;
}

}  // namespace residue_working

// ---- The exact path, for 1 <= m <= 10^18.

namespace {

// Where the working values' way is exact and can neither stop nor fail:
// every modulus from 1 to 10^18 (its invariants keep each product below
// 2^64, and a store of a rounded quotient never leaves the range).
bool exact_modulus(Whole m) { return m.value() >= 1 && m.value() <= 1000000000000000000LL; }

// v modulo m, 0 .. m-1, for 1 <= m <= 10^18; a residue already reduced, as
// the search's are, costs one comparison.
std::uint64_t least_residue(std::int64_t v, std::uint64_t m) {
    if (static_cast<std::uint64_t>(v) < m) return static_cast<std::uint64_t>(v);
    const std::int64_t r = v % static_cast<std::int64_t>(m);
    return static_cast<std::uint64_t>(r < 0 ? r + static_cast<std::int64_t>(m) : r);
}

/**
 * Description: x*y modulo m for x, y < m <= 10^18, from the 128-bit product
 *  and one 128-by-64-bit division (x*y < m*2^64, so the quotient fits).
 * Time: a multiplication and a division (one divq on x86-64).
 * Status: residue_test holds mul_mod against the working values' way and
 *  against 128-bit arithmetic for moduli of every size and at the regimes'
 *  edges; wide::mul and wide::div against their portable forms (extended_test).
 */
std::uint64_t product_mod(std::uint64_t x, std::uint64_t y, std::uint64_t m) {
    const wide::U128 p = wide::mul(x, y);
    return wide::div(p.hi, p.lo, m).remainder;
}

/**
 * Description: Montgomery's multiplication modulo an odd m, 3 <= m <= 10^18,
 *  with R = 2^64: a residue x stands as x*R mod m, and the product of two
 *  such is reduced by REDC, t -> (t + u*m) / R with u = -t/m mod R, which
 *  needs no division. For t = x*y < m*R the result is below 2m, so one
 *  subtraction brings it into 0 .. m-1; 2m < 2^61 leaves room for the sum.
 * Time: three multiplications a product, against a division for
 *  product_mod: a power takes about half the time it takes with
 *  product_mod on x86-64 (245 against 480 ns for a 60-bit one).
 * Status: residue_test, as product_mod.
 */
class Montgomery {
public:
    explicit Montgomery(std::uint64_t m) : m_(m) {
        // -1/m modulo 2^64 by Newton's iteration: m*m = 1 modulo 8 for odd m,
        // and each step doubles the bits that are right (3, 6, ..., 96).
        std::uint64_t inverse = m;
        for (int i = 0; i < 5; ++i) inverse *= 2 - m * inverse;
        minus_inverse_ = 0 - inverse;
    }
    // x*R mod m for x < m: x*2^64 divided by m.
    std::uint64_t to_form(std::uint64_t x) const { return wide::div(x, 0, m_).remainder; }
    std::uint64_t from_form(std::uint64_t x) const { return reduce({0, x}); }
    std::uint64_t product(std::uint64_t x, std::uint64_t y) const { return reduce(wide::mul(x, y)); }

private:
    std::uint64_t reduce(wide::U128 t) const {
        const std::uint64_t u = t.lo * minus_inverse_;
        const wide::U128 um = wide::mul(u, m_);
        // t.lo + um.lo is 0 modulo 2^64: it carries exactly when t.lo is not 0.
        const std::uint64_t r = t.hi + um.hi + static_cast<std::uint64_t>(t.lo != 0);
        return r >= m_ ? r - m_ : r;
    }

    std::uint64_t m_;
    std::uint64_t minus_inverse_;
};

/**
 * Description: x^e modulo m for x < m <= 10^18 and e >= 1, by squaring,
 *  the exponent's bits from the lowest up: in Montgomery's form for an odd
 *  m, with product_mod for an even one.
 * Time: as many squarings as e has bits and a product a set bit; the
 *  squarings alone are a chain, the products run beside them.
 * Status: residue_test holds pow_mod against the working values' way and
 *  against 128-bit arithmetic for random and extreme exponents and moduli
 *  of every size, odd and even; euler_power_test and sqrt_mod_test hold the
 *  search and the whole trace.
 */
std::uint64_t power_mod(std::uint64_t x, std::uint64_t e, std::uint64_t m) {
    if (m == 1) return 0;
    if (m % 2 == 0) {
        std::uint64_t y = 1;
        for (; e > 1; e >>= 1) {
            if ((e & 1) != 0) y = product_mod(x, y, m);
            x = product_mod(x, x, m);
        }
        return product_mod(x, y, m);
    }
    const Montgomery form(m);
    std::uint64_t base = form.to_form(x);
    std::uint64_t y = form.to_form(1);
    for (; e > 1; e >>= 1) {
        if ((e & 1) != 0) y = form.product(base, y);
        base = form.product(base, base);
    }
    return form.from_form(form.product(base, y));
}

}  // namespace

Whole mul_mod(Whole a, Whole b, Whole m) {
    if (!exact_modulus(m)) return residue_working::mul_mod(a, b, m);
    const auto modulus = static_cast<std::uint64_t>(m.value());
    const std::uint64_t x = least_residue(a.value(), modulus);
    const std::uint64_t y = least_residue(b.value(), modulus);
    return static_cast<std::int64_t>(product_mod(x, y, modulus));
}

Whole pow_mod(Whole a, Whole e, Whole m) {
    // A negative exponent's stop, and every modulus the exact path does not
    // take, the working values' way; e = 0 gives 1 there, unreduced, for
    // every modulus.
    if (e.value() <= 0 || !exact_modulus(m)) return residue_working::pow_mod(a, e, m);
    const auto modulus = static_cast<std::uint64_t>(m.value());
    return static_cast<std::int64_t>(
        power_mod(least_residue(a.value(), modulus), static_cast<std::uint64_t>(e.value()), modulus));
}
