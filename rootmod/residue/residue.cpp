// Products and powers of residues modulo m up to 10^18, computed with the
// working values of work.hpp alone: extended precision with a 64-bit
// significand, and stores that round to the nearest whole number. Each way
// of multiplying keeps every intermediate product below 2^64, so only the
// quotients are rounded, and the remainder it ends with is exact.
#include "rootmod/residue/residue.hpp"

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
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
        if (rem != 0) y = mul_mod(a, y, m);
        a = mul_mod(a, a, m);
        e = h;
    }
    return y;
}
