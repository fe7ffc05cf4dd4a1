// The MPFR column of the table of working-value operations: GNU MPFR as an
// independent reference that needs no x87 unit, at precision 64 with the
// exponent range of the 80-bit format (MpfrRange: emin -16444 and emax 16384
// in MPFR's [1/2, 1) convention) and mpfr_subnormalize after each
// arithmetic operation, so that a subnormal result is rounded once at its
// own precision. Only where MPFR is installed.
#pragma once

#include <mpfr.h>

#include <cstdint>

#include "common/numbers/extended/ext80.hpp"
#include "tests/support/extended_cases.hpp"
#include "tests/support/working_operations.hpp"

namespace extended_cases {

static_assert(sizeof(unsigned long) == 8, "MPFR's ui functions must take 64-bit words");

// One MPFR number at the format's precision.
class MpfrNumber {
public:
    MpfrNumber() { mpfr_init2(v_, 64); }
    ~MpfrNumber() { mpfr_clear(v_); }
    MpfrNumber(const MpfrNumber&) = delete;
    MpfrNumber& operator=(const MpfrNumber&) = delete;
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

// The 80-bit format's exponent range while it lives, the previous one after.
class MpfrRange {
public:
    MpfrRange() : saved_min_(mpfr_get_emin()), saved_max_(mpfr_get_emax()) {
        mpfr_set_emin(-16444);
        mpfr_set_emax(16384);
    }
    ~MpfrRange() {
        mpfr_set_emin(saved_min_);
        mpfr_set_emax(saved_max_);
    }
    MpfrRange(const MpfrRange&) = delete;
    MpfrRange& operator=(const MpfrRange&) = delete;

private:
    mpfr_exp_t saved_min_, saved_max_;
};

// An 80-bit value into MPFR, exactly.
inline void mpfr_load(mpfr_ptr r, Ext80 v) {
    const int field = v.sign_exponent & 0x7FFF;
    mpfr_set_ui_2exp(r, v.significand, (field == 0 ? 1 : field) - bias - 63, MPFR_RNDN);
    if ((v.sign_exponent >> 15) != 0) mpfr_neg(r, r, MPFR_RNDN);
}

// A finite MPFR value of the format's precision and range back into 80 bits.
inline Ext80 mpfr_store(mpfr_ptr r) {
    const bool negative = mpfr_signbit(r) != 0;
    if (mpfr_zero_p(r)) return make(negative, 0, 0);
    // r = m * 2^e with m in [1/2, 1): the significand is m * 2^64, an integer.
    const mpfr_exp_t e = mpfr_get_exp(r);
    MpfrNumber scaled;
    mpfr_mul_2si(scaled.get(), r, 64 - e, MPFR_RNDN);
    mpfr_abs(scaled.get(), scaled.get(), MPFR_RNDN);
    std::uint64_t significand = mpfr_get_ui(scaled.get(), MPFR_RNDN);
    const long field = e + bias - 1;
    if (field >= 1) return make(negative, static_cast<int>(field), significand);
    significand >>= 1 - field;  // exact: subnormalised
    return make(negative, 0, significand);
}

// The outcome of an MPFR operation, faults and flags as the x87 unit reports them.
inline Outcome mpfr_finish(mpfr_ptr r, int ternary) {
    ternary = mpfr_subnormalize(r, ternary, MPFR_RNDN);
    Outcome o;
    if (mpfr_nanflag_p())
        o.fault = Fault::invalid;
    else if (mpfr_divby0_p())
        o.fault = Fault::division_by_zero;
    else if (mpfr_overflow_p())
        o.fault = Fault::overflow;
    if (o.fault == Fault::none) o.value = mpfr_store(r);
    const bool inexact = ternary != 0 || mpfr_inexflag_p();
    o.status = static_cast<std::uint16_t>((inexact ? 0x20 : 0) | (o.fault == Fault::overflow ? 0x08 : 0));
    // Underflow as x87 reports it: a tiny result that is also inexact.
    if (inexact && o.fault == Fault::none && (o.value.sign_exponent & 0x7FFF) <= 1) o.status |= 0x10;
    return o;
}

namespace on_mpfr {

template <int (*op)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)>
Outcome binary(const Case& c) {
    MpfrNumber x, y, r;
    mpfr_load(x.get(), c.x);
    mpfr_load(y.get(), c.y);
    mpfr_clear_flags();
    return mpfr_finish(r.get(), op(r.get(), x.get(), y.get(), MPFR_RNDN));
}

// Nearest, ties to even; keeps the sign of a zero.
inline Outcome round(const Case& c) {
    MpfrNumber x, t;
    mpfr_load(x.get(), c.x);
    mpfr_rint(t.get(), x.get(), MPFR_RNDN);
    Outcome o;
    o.value = mpfr_store(t.get());
    return o;
}

// x - trunc(x): exact, and +0 for whole values as on x87.
inline Outcome fraction(const Case& c) {
    MpfrNumber x, t;
    mpfr_load(x.get(), c.x);
    mpfr_trunc(t.get(), x.get());
    mpfr_sub(t.get(), x.get(), t.get(), MPFR_RNDN);
    Outcome o;
    o.value = mpfr_store(t.get());
    return o;
}

inline Outcome to_int64(const Case& c) {
    MpfrNumber x, t;
    mpfr_load(x.get(), c.x);
    mpfr_rint(t.get(), x.get(), MPFR_RNDN);
    Outcome o;
    if (mpfr_fits_slong_p(t.get(), MPFR_RNDN) != 0)
        o.integer = mpfr_get_si(t.get(), MPFR_RNDN);
    else
        o.fault = Fault::invalid;
    return o;
}

// x op y in bit 0, y op x in bit 1.
template <int (*op)(mpfr_srcptr, mpfr_srcptr)>
Outcome compare(const Case& c) {
    MpfrNumber x, y;
    mpfr_load(x.get(), c.x);
    mpfr_load(y.get(), c.y);
    Outcome o;
    o.integer = static_cast<std::int64_t>(op(x.get(), y.get()) != 0) |
                static_cast<std::int64_t>(op(y.get(), x.get()) != 0) << 1;
    return o;
}

// Exact: 64 bits fit the significand.
inline Outcome from_int64(const Case& c) {
    MpfrNumber t;
    mpfr_set_si(t.get(), static_cast<std::int64_t>(c.n), MPFR_RNDN);
    Outcome o;
    o.value = mpfr_store(t.get());
    return o;
}

inline Outcome from_uint64(const Case& c) {
    MpfrNumber t;
    mpfr_set_ui(t.get(), c.n, MPFR_RNDN);
    Outcome o;
    o.value = mpfr_store(t.get());
    return o;
}

inline Outcome negate(const Case& c) {
    MpfrNumber x;
    mpfr_load(x.get(), c.x);
    mpfr_neg(x.get(), x.get(), MPFR_RNDN);
    Outcome o;
    o.value = mpfr_store(x.get());
    return o;
}

}  // namespace on_mpfr

#define WORKING_VALUE_MPFR(name, seed, shape, cases, tie, coverage, x87, mpfr) mpfr,
inline constexpr Implementation mpfr_column[] = {WORKING_VALUE_OPERATIONS(WORKING_VALUE_MPFR)};
#undef WORKING_VALUE_MPFR

}  // namespace extended_cases
