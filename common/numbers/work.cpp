// The working values that the inline operations of work.hpp do not take:
// integers beyond 64 bits, quotients used other than by a store, and every
// other extended value, on the configured backend.
#include "common/numbers/work.hpp"

#include <cstdint>

#include "common/ends/program_end.hpp"
#include "common/numbers/extended/wide.hpp"

namespace work_detail {
namespace {

constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

int unbiased_exponent(std::uint16_t sign_exponent) { return (sign_exponent & 0x7FFF) - exponent_bias; }

}  // namespace

void raise(int code) { run_time_error(code, __builtin_return_address(0)); }

void raise_at(int code, const void* where) { run_time_error(code, where); }

}  // namespace work_detail

Work Work::overflowed_sum(std::int64_t x, std::int64_t y) {
    std::uint64_t lo = 0;
    const bool carry = __builtin_add_overflow(work_detail::magnitude(x), work_detail::magnitude(y), &lo);
    return from_ext80(work_detail::round_wide(x < 0, {static_cast<std::uint64_t>(carry), lo}));
}

// One body for the four arithmetic operations; the inline operator calls its
// own instance directly, so the return address is the statement's.
template <Ext80 (*operation)(Ext80, Ext80, Fault&)>
Work Work::on_backend(Work x, Work y) {
    Fault fault = Fault::none;
    const Work r = from_ext80(operation(to_ext80(x), to_ext80(y), fault));
    if (fault != Fault::none) work_detail::raise_at(static_cast<int>(fault), __builtin_return_address(0));
    return r;
}
template Work Work::on_backend<work_detail::backend::add>(Work, Work);
template Work Work::on_backend<work_detail::backend::sub>(Work, Work);
template Work Work::on_backend<work_detail::backend::mul>(Work, Work);
template Work Work::on_backend<work_detail::backend::div>(Work, Work);

Work Work::negate_slow(Work x) {
    if (x.is_integer()) return extended({work_detail::top_bit, work_detail::exponent_bias + 63});  // -(-2^63)
    if (x.is_quotient()) {
        if (x.a_ != INT64_MIN) return Work(-x.a_, x.b_, 0);
        if (x.b_ != INT64_MIN && -x.b_ > extended_top) return Work(x.a_, -x.b_, 0);
    }
    return from_ext80(work_detail::backend::negate(to_ext80(x)));
}

int Work::compare_slow(Work x, Work y) {
    namespace backend = work_detail::backend;
    const Ext80 a = to_ext80(x);
    const Ext80 b = to_ext80(y);
    if (backend::less(a, b)) return -1;
    return backend::equal(a, b) ? 0 : 1;
}

Ext80 to_ext80(Work v) {
    namespace backend = work_detail::backend;
    if (v.is_integer()) return backend::from_int64(v.a_);
    if (v.is_quotient()) {
        Fault unused = Fault::none;  // a quotient of integers, the divisor nonzero, stays in range
        return backend::div(backend::from_int64(v.a_), backend::from_int64(v.b_), unused);
    }
    return v.extended_bits();
}

Work Work::from_ext80(Ext80 v) {
    // Integers within 64 bits go back to the integer form, where the inline
    // operations take them; a zero of either sign becomes 0.
    if (v.significand == 0) return Work(0);
    const int e = work_detail::unbiased_exponent(v.sign_exponent);
    const bool negative = v.sign_exponent >> 15 != 0;
    if (e >= 0 && e <= 62) {
        const int fraction_bits = 63 - e;
        if ((v.significand & ((std::uint64_t{1} << fraction_bits) - 1)) == 0) {
            const auto m = static_cast<std::int64_t>(v.significand >> fraction_bits);
            return Work(negative ? -m : m);
        }
    } else if (e == 63 && negative && v.significand == work_detail::top_bit) {
        return Work(INT64_MIN);
    }
    return extended(v);
}

Work fractional_part(Work v) {
    if (v.is_integer()) return Work(0);
    return Work::from_ext80(work_detail::backend::fractional_part(to_ext80(v)));
}

std::optional<Work> scale_by_power_of_ten(Work acc, int n) {
    namespace backend = work_detail::backend;
    // 10^0 .. 10^27 are exact in a 64-bit significand (5^27 < 2^64).
    static constexpr int exact_max = 27;
    static const Ext80* const powers = [] {
        static Ext80 table[exact_max + 1];
        Fault unused = Fault::none;
        Ext80 p = backend::from_int64(1);
        for (int i = 0; i <= exact_max; ++i) {
            table[i] = p;
            p = backend::mul(p, backend::from_int64(10), unused);
        }
        return table;
    }();
    Ext80 v = to_ext80(acc);
    const bool up = n >= 0;
    int left = up ? n : -n;
    // Larger scales go in exact steps of 10^27; only such scales are inexact,
    // and no value they give is ever stored into a Whole.
    while (true) {
        const int step = left > exact_max ? exact_max : left;
        Fault fault = Fault::none;
        v = up ? backend::mul(v, powers[step], fault) : backend::div(v, powers[step], fault);
        if (fault != Fault::none) return std::nullopt;
        left -= step;
        if (left == 0 || v.significand == 0) break;
    }
    return Work::from_ext80(v);
}

void establish_evaluation_settings() {
#if defined(WORKING_VALUES_X87)
    x87_ext::set_control_word();
#endif
}
