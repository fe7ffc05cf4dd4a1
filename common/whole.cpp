#include "common/whole.hpp"

#include <cmath>
#include <cstdint>

#include "common/program.hpp"

namespace work_detail {

void raise(int code) { run_time_error(code, __builtin_return_address(0)); }

}  // namespace work_detail

Work fractional_part(Work v) { return Work(v.v_ - std::trunc(v.v_), 0); }

std::optional<Work> scale_by_power_of_ten(Work acc, int n) {
    using work_detail::Ext;
    // 10^0 .. 10^27 are exact in a 64-bit significand (5^27 < 2^64).
    static constexpr int exact_max = 27;
    static const Ext* const powers = [] {
        static Ext table[exact_max + 1];
        Ext p = 1;
        for (int i = 0; i <= exact_max; ++i, p *= 10) table[i] = p;
        return table;
    }();
    Ext v = acc.v_;
    bool up = n >= 0;
    int left = up ? n : -n;
    // Larger scales go in exact steps of 10^27; only such scales are inexact,
    // and no value they give is ever stored into a Whole.
    while (true) {
        int step = left > exact_max ? exact_max : left;
        v = up ? v * powers[step] : v / powers[step];
        left -= step;
        if (!(v <= LDBL_MAX && v >= -LDBL_MAX)) return std::nullopt;
        if (left == 0 || v == 0) break;
    }
    return Work(v, 0);
}

void establish_evaluation_settings() {
    // x87 control word: all exceptions masked (0x3F), precision control 64-bit
    // significand (0x300), rounding to nearest (0x000).
    std::uint16_t cw = 0x037F;
    asm volatile("fldcw %0" : : "m"(cw));
}
