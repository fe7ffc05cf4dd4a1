// Every row of the table of working-value operations
// (tests/support/working_operations.hpp) on both backends, the software one
// beside the x87 unit's, on the same operands: whole numbers up to 10^18 and
// their quotients (the values the programs work on), argument 0, and random
// normal values, argument 1. Each iteration runs one operation over a ring
// of cases, so the figure is the throughput of independent operations, as
// the programs call them: a call of the software backend, or the x87
// backend's inline instruction between its load and store of the 80-bit
// bytes, with its overflow check.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/numbers/extended/soft.hpp"
#include "tests/support/extended_cases.hpp"
#include "tests/support/working_operations.hpp"
#if defined(__x86_64__) || defined(__i386__)
#include "tests/support/x87_reference.hpp"
#endif

namespace {

using namespace extended_cases;

constexpr std::size_t ring = 4096;  // a power of two, so that the index wraps with a mask

// Whole numbers of all sizes up to 10^18 (either sign), and every second
// first operand a quotient of two of them, as the programs' expressions mix;
// the word to convert is the second whole number.
std::vector<Case> whole_cases() {
    std::mt19937_64 rng(7);
    auto whole = [&] {
        const auto v = static_cast<std::int64_t>(rng() % 1000000000000000000u >> (rng() % 60)) + 1;
        return (rng() & 1) != 0 ? v : -v;
    };
    std::vector<Case> cases;
    for (std::size_t i = 0; i < ring; ++i) {
        Fault ignored = Fault::none;
        Case c;
        if ((i & 1) != 0) {
            const std::int64_t n = whole();
            c.x = soft_ext::div(soft_ext::from_int64(n), soft_ext::from_int64(whole()), ignored);
        } else {
            c.x = soft_ext::from_int64(whole());
        }
        const std::int64_t y = whole();
        c.y = soft_ext::from_int64(y);
        c.n = static_cast<std::uint64_t>(y);
        cases.push_back(c);
    }
    return cases;
}

// Random normal values of moderate exponent (no overflow or underflow); the
// word to convert is the second one's significand.
std::vector<Case> random_cases() {
    std::mt19937_64 rng(8);
    auto value = [&] {
        return Ext80{rng() | 0x8000000000000000u,
                     static_cast<std::uint16_t>((rng() & 0x8000) | (16383 - 500 + rng() % 1000))};
    };
    std::vector<Case> cases;
    for (std::size_t i = 0; i < ring; ++i) {
        Case c;
        c.x = value();
        c.y = value();
        c.n = c.y.significand;
        cases.push_back(c);
    }
    return cases;
}

const std::vector<Case>& cases_of(std::int64_t kind) {
    static const std::vector<Case> whole = whole_cases(), random = random_cases();
    return kind == 0 ? whole : random;
}

// One row of one column: the implementation is a constant, so the call is direct.
template <const Implementation* column, std::size_t row>
void run(benchmark::State& state) {
    constexpr Implementation operation = column[row];
    const std::vector<Case>& cases = cases_of(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(operation(cases[i]));
        i = (i + 1) & (ring - 1);
    }
}

#if defined(__x86_64__) || defined(__i386__)
template <std::size_t row>
void run_x87(benchmark::State& state) {
    const X87ControlWord control;
    run<x87_backend_column, row>(state);
}
#endif

template <std::size_t... rows>
bool register_rows(std::index_sequence<rows...> /*unused*/) {
    const auto name = [](const char* column, std::size_t row) {
        return std::string(column) + "/" + operations[row].name;
    };
    (benchmark::RegisterBenchmark(name("soft", rows).c_str(), run<soft_column, rows>)->Arg(0)->Arg(1), ...);
#if defined(__x86_64__) || defined(__i386__)
    (benchmark::RegisterBenchmark(name("x87", rows).c_str(), run_x87<rows>)->Arg(0)->Arg(1), ...);
#endif
    return true;
}

[[maybe_unused]] const bool registered = register_rows(std::make_index_sequence<operation_count>{});

}  // namespace

BENCHMARK_MAIN();
