// The software extended backend against GNU MPFR, an independent reference
// that needs no x87 unit: precision 64, the exponent range of the 80-bit
// format (emin -16444 and emax 16384 in MPFR's [1/2, 1) convention) and
// mpfr_subnormalize after each operation, so that a subnormal result is
// rounded once at its own precision. Same generated operands as the x87
// suite; built only where MPFR is installed.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <string>

#include "common/numbers/extended/soft.hpp"
#include "tests/support/extended_cases.hpp"

namespace {

using namespace extended_cases;

static_assert(sizeof(unsigned long) == 8, "MPFR's ui functions must take 64-bit words");

// One MPFR number at the format's precision.
class Number {
public:
    Number() { mpfr_init2(v_, 64); }
    ~Number() { mpfr_clear(v_); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

class ExtendedMpfr : public ::testing::Test {
protected:
    void SetUp() override {
        saved_min_ = mpfr_get_emin();
        saved_max_ = mpfr_get_emax();
        mpfr_set_emin(-16444);
        mpfr_set_emax(16384);
    }
    void TearDown() override {
        mpfr_set_emin(saved_min_);
        mpfr_set_emax(saved_max_);
    }

private:
    mpfr_exp_t saved_min_ = 0, saved_max_ = 0;
};

// An 80-bit value into MPFR, exactly.
void load(mpfr_ptr r, Ext80 v) {
    const int field = v.sign_exponent & 0x7FFF;
    mpfr_set_ui_2exp(r, v.significand, (field == 0 ? 1 : field) - bias - 63, MPFR_RNDN);
    if ((v.sign_exponent >> 15) != 0) mpfr_neg(r, r, MPFR_RNDN);
}

// A finite MPFR value of the format's precision and range back into 80 bits.
Ext80 store(mpfr_ptr r) {
    const bool negative = mpfr_signbit(r) != 0;
    if (mpfr_zero_p(r)) return make(negative, 0, 0);
    // r = m * 2^e with m in [1/2, 1): the significand is m * 2^64, an integer.
    const mpfr_exp_t e = mpfr_get_exp(r);
    Number scaled;
    mpfr_mul_2si(scaled.get(), r, 64 - e, MPFR_RNDN);
    mpfr_abs(scaled.get(), scaled.get(), MPFR_RNDN);
    std::uint64_t significand = mpfr_get_ui(scaled.get(), MPFR_RNDN);
    const long field = e + bias - 1;
    if (field >= 1) return make(negative, static_cast<int>(field), significand);
    significand >>= 1 - field;  // exact: subnormalised
    return make(negative, 0, significand);
}

// The outcome of an MPFR operation, faults and flags as the x87 unit reports them.
Outcome finish(mpfr_ptr r, int ternary) {
    ternary = mpfr_subnormalize(r, ternary, MPFR_RNDN);
    Outcome o;
    if (mpfr_nanflag_p())
        o.fault = Fault::invalid;
    else if (mpfr_divby0_p())
        o.fault = Fault::division_by_zero;
    else if (mpfr_overflow_p())
        o.fault = Fault::overflow;
    if (o.fault == Fault::none) o.value = store(r);
    const bool inexact = ternary != 0 || mpfr_inexflag_p();
    o.status = static_cast<std::uint16_t>((inexact ? 0x20 : 0) | (o.fault == Fault::overflow ? 0x08 : 0));
    // Underflow as x87 reports it: a tiny result that is also inexact.
    if (inexact && o.fault == Fault::none && (o.value.sign_exponent & 0x7FFF) <= 1) o.status |= 0x10;
    return o;
}

template <int (*op)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)>
Outcome mpfr_binary(Ext80 a, Ext80 b) {
    Number x, y, r;
    load(x.get(), a);
    load(y.get(), b);
    mpfr_clear_flags();
    return finish(r.get(), op(r.get(), x.get(), y.get(), MPFR_RNDN));
}

TEST_F(ExtendedMpfr, ArithmeticMatchesMpfr) {
    Generator g(seed_for(101));
    Tally add{"mpfr add"}, sub{"mpfr sub"}, mul{"mpfr mul"}, div{"mpfr div"};
    const long cases = cases_per_operation() / 4;
    for (long i = 0; i < cases; ++i) {
        const auto [a, b] = sum_operands(g);
        check_binary(add, soft_ext::add, mpfr_binary<mpfr_add>, a, b);
        add.halfway += sum_halfway(a, b, false);
        const auto [c, d] = sum_operands(g);
        check_binary(sub, soft_ext::sub, mpfr_binary<mpfr_sub>, c, d);
        sub.halfway += sum_halfway(c, d, true);
        const auto [e, f] = product_operands(g);
        check_binary(mul, soft_ext::mul, mpfr_binary<mpfr_mul>, e, f);
        mul.halfway += product_halfway(e, f);
        const auto [p, q] = quotient_operands(g);
        check_binary(div, soft_ext::div, mpfr_binary<mpfr_div>, p, q);
        div.halfway += quotient_near_halfway(p, q);
    }
    EXPECT_EQ(add.mismatches + sub.mismatches + mul.mismatches + div.mismatches, 0);
    // The tally's coverage figures hold here too; underflow is counted from the result.
    add.expect_coverage(0.005, false);
    sub.expect_coverage(0.005, false);
    mul.expect_coverage(0.005, true);
    div.expect_coverage(0.005, true);
}

TEST_F(ExtendedMpfr, RoundingComparisonsAndConversionsMatchMpfr) {
    Generator g(seed_for(102));
    Tally round{"mpfr round_to_integral"}, fraction{"mpfr fractional_part"}, to_int{"mpfr to_int64"},
        compare{"mpfr equal and less"}, convert{"mpfr from_int64"};
    Number x, y, t;
    const long cases = cases_per_operation() / 4;
    for (long i = 0; i < cases; ++i) {
        const Ext80 v = rounding_operand(g);
        load(x.get(), v);

        ++round.cases;
        mpfr_rint(t.get(), x.get(), MPFR_RNDN);  // nearest, ties to even; keeps the sign of a zero
        const Ext80 r = soft_ext::round_to_integral(v), mr = store(t.get());
        if (!same_bits(r, mr)) round.mismatch(bits(v), bits(r), bits(mr));

        ++fraction.cases;
        mpfr_trunc(t.get(), x.get());
        mpfr_sub(t.get(), x.get(), t.get(), MPFR_RNDN);  // exact, and +0 for whole values as on x87
        const Ext80 f = soft_ext::fractional_part(v), mf = store(t.get());
        if (!same_bits(f, mf)) fraction.mismatch(bits(v), bits(f), bits(mf));

        ++to_int.cases;
        mpfr_rint(t.get(), x.get(), MPFR_RNDN);
        std::int64_t n = 0;
        const bool ok = soft_ext::to_int64(v, n), mok = mpfr_fits_slong_p(t.get(), MPFR_RNDN) != 0;
        if (ok != mok || (ok && n != mpfr_get_si(t.get(), MPFR_RNDN))) {
            to_int.mismatch(bits(v), (ok ? "" : "out of range ") + std::to_string(n),
                            mok ? "in range" : "out of range");
        }

        Ext80 w = g.value();
        if (g.coin()) w = g.near(v);
        if (g.below(4) == 0) w = soft_ext::negate(v);
        load(y.get(), w);
        ++compare.cases;
        if (soft_ext::equal(v, w) != (mpfr_equal_p(x.get(), y.get()) != 0) ||
            soft_ext::less(v, w) != (mpfr_less_p(x.get(), y.get()) != 0) ||
            soft_ext::less(w, v) != (mpfr_less_p(y.get(), x.get()) != 0)) {
            compare.mismatch(bits(v) + " , " + bits(w), "", "");
        }

        ++convert.cases;
        // Every bit length and both signs, -2^63 included (negated as a word).
        const std::uint64_t k = g.word() >> g.below(64);
        const auto signed_k = static_cast<std::int64_t>(g.coin() ? k : 0 - k);
        mpfr_set_si(t.get(), signed_k, MPFR_RNDN);  // exact: 64 bits fit the significand
        const Ext80 c = soft_ext::from_int64(signed_k), mc = store(t.get());
        if (!same_bits(c, mc)) convert.mismatch(std::to_string(signed_k), bits(c), bits(mc));
    }
    EXPECT_EQ(
        round.mismatches + fraction.mismatches + to_int.mismatches + compare.mismatches + convert.mismatches,
        0);
}

}  // namespace
