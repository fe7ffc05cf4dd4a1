// The table of working-value operations: every operation of the 80-bit
// backends (ext80.hpp) once, with how the backends' function of that name is
// called, its x87 and MPFR references and the generator of its cases. The
// differential tests (tests/extended_test.cpp against the x87 unit,
// tests/mpfr/ against GNU MPFR), Work's tests (tests/work_test.cpp, which
// take their references from its backend columns) and the benchmark
// (bench/extended_bench.cpp) all read it, so that a new operation is one row
// here plus its implementations: the backends' in common/numbers/extended/
// (soft_ext::NAME and x87_ext::NAME), the references in x87_reference.hpp
// and mpfr_reference.hpp, and, for a new kind of operands, a generator in
// extended_cases.hpp.
//
// The columns of a row:
//   name      the operation, as ext80.hpp names it in every backend, and as
//             the tests and the benchmark name it;
//   seed      its generator's seed (seed_for; the MPFR suite takes 100 more);
//             operations that read the same cases share one, so that they
//             see the same operands;
//   shape     how a case is handed to the backends' function NAME and its
//             result taken (the templates of on_backend below): soft_column
//             is the software backend, the implementation under test, and
//             x87_backend_column (x87_reference.hpp) the x87 one;
//   cases     the generator of its cases (extended_cases.hpp);
//   ties      the predicate of the cases that ties-to-even decides, counted
//             for the coverage check, or nullptr;
//   coverage  which hard regions its cases must reach (Tally::expect_coverage);
//   x87       the reference on the x87 unit, with its status word, where the
//             target has one (x86; x87_reference.hpp);
//   mpfr      the reference on GNU MPFR at 64 bits, where it is installed
//             (mpfr_reference.hpp).
// A column that a consumer does not read need not exist where it is built:
// each consumer expands only the columns it has (the x87 references exist
// only on x86, the MPFR ones only beside MPFR).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "common/numbers/extended/ext80.hpp"
#include "common/numbers/extended/soft.hpp"
#include "tests/support/extended_cases.hpp"

// clang-format off
#define WORKING_VALUE_OPERATIONS(ROW)                                                                        \
    /*  name                seed shape           cases             ties             coverage                 \
                                                x87                  mpfr */                                 \
    ROW(add,                1,   binary,         sum_case,         sum_tie,         Coverage::arithmetic,    \
                                                on_x87::add,         on_mpfr::binary<mpfr_add>)              \
    ROW(sub,                2,   binary,         sum_case,         difference_tie,  Coverage::arithmetic,    \
                                                on_x87::sub,         on_mpfr::binary<mpfr_sub>)              \
    ROW(mul,                3,   binary,         product_case,     product_tie,     Coverage::with_underflow,\
                                                on_x87::mul,         on_mpfr::binary<mpfr_mul>)              \
    ROW(div,                4,   binary,         quotient_case,    quotient_tie,    Coverage::with_underflow,\
                                                on_x87::div,         on_mpfr::binary<mpfr_div>)              \
    ROW(round_to_integral,  6,   unary,          rounding_case,    nullptr,         Coverage::none,          \
                                                on_x87::round,       on_mpfr::round)                         \
    ROW(fractional_part,    6,   unary,          rounding_case,    nullptr,         Coverage::none,          \
                                                on_x87::fraction,    on_mpfr::fraction)                      \
    ROW(to_int64,           6,   to_integer,     rounding_case,    nullptr,         Coverage::none,          \
                                                on_x87::to_int64,    on_mpfr::to_int64)                      \
    ROW(equal,              7,   compare,        comparison_case,  nullptr,         Coverage::none,          \
                                                on_x87::equal,       on_mpfr::compare<mpfr_equal_p>)         \
    ROW(less,               7,   compare,        comparison_case,  nullptr,         Coverage::none,          \
                                                on_x87::less,        on_mpfr::compare<mpfr_less_p>)          \
    ROW(from_int64,         8,   from_signed,    conversion_case,  nullptr,         Coverage::none,          \
                                                on_x87::from_int64,  on_mpfr::from_int64)                    \
    ROW(from_uint64,        8,   from_unsigned,  conversion_case,  nullptr,         Coverage::none,          \
                                                on_x87::from_uint64, on_mpfr::from_uint64)                   \
    ROW(negate,             8,   unary,          conversion_case,  nullptr,         Coverage::none,          \
                                                on_x87::negate,      on_mpfr::negate)
// clang-format on

namespace extended_cases {

// How an implementation is called: one case in, its outcome out.
using Implementation = Outcome (*)(const Case&);

// Which hard regions an operation's cases must reach: those of arithmetic
// (inexact and exact results, subnormal and zero results, overflows, ties),
// and for products and quotients underflows too (sums and differences never
// underflow: their subnormal results are exact).
enum class Coverage : std::uint8_t { none, arithmetic, with_underflow };

// ---- The shapes: a backend's function as an implementation.

namespace on_backend {

template <Ext80 (*op)(Ext80, Ext80, Fault&)>
Outcome binary(const Case& c) {
    Outcome o;
    o.value = op(c.x, c.y, o.fault);
    return o;
}

template <Ext80 (*op)(Ext80)>
Outcome unary(const Case& c) {
    Outcome o;
    o.value = op(c.x);
    return o;
}

// x op y in bit 0, y op x in bit 1.
template <bool (*op)(Ext80, Ext80)>
Outcome compare(const Case& c) {
    Outcome o;
    o.integer = static_cast<std::int64_t>(op(c.x, c.y)) | static_cast<std::int64_t>(op(c.y, c.x)) << 1;
    return o;
}

// Out of range is an invalid operation.
template <bool (*op)(Ext80, std::int64_t&)>
Outcome to_integer(const Case& c) {
    Outcome o;
    if (!op(c.x, o.integer)) o.fault = Fault::invalid;
    return o;
}

template <Ext80 (*op)(std::int64_t)>
Outcome from_signed(const Case& c) {
    Outcome o;
    o.value = op(static_cast<std::int64_t>(c.n));
    return o;
}

template <Ext80 (*op)(std::uint64_t)>
Outcome from_unsigned(const Case& c) {
    Outcome o;
    o.value = op(c.n);
    return o;
}

}  // namespace on_backend

// ---- The rows, without their implementations, and the software column.

struct Operation {
    const char* name;
    std::uint64_t seed;
    Case (*cases)(Generator&);
    bool (*tie)(const Case&);
    Coverage coverage;
};

#define WORKING_VALUE_OPERATION(name, seed, shape, cases, tie, coverage, x87, mpfr) \
    Operation{#name, seed, cases, tie, coverage},
inline constexpr Operation operations[] = {WORKING_VALUE_OPERATIONS(WORKING_VALUE_OPERATION)};
#undef WORKING_VALUE_OPERATION

#define WORKING_VALUE_SOFT(name, seed, shape, ...) on_backend::shape<soft_ext::name>,
inline constexpr Implementation soft_column[] = {WORKING_VALUE_OPERATIONS(WORKING_VALUE_SOFT)};
#undef WORKING_VALUE_SOFT

inline constexpr std::size_t operation_count = std::size(operations);

// The rows by name, for the tests that use particular operations.
#define WORKING_VALUE_NAME(name, ...) name,
enum class Op : std::size_t { WORKING_VALUE_OPERATIONS(WORKING_VALUE_NAME) };
#undef WORKING_VALUE_NAME

constexpr std::size_t row(Op op) { return static_cast<std::size_t>(op); }

}  // namespace extended_cases
