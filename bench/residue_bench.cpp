// Residue products and powers beside the same work done with the compiler's
// 128-bit integers, on the same operands; a summary at the end gives each as
// a ratio to its 128-bit baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "residue.hpp"
#include "whole.hpp"

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr std::int64_t ten_9 = 1000000000LL;
constexpr std::int64_t ten_12 = 1000000000000LL;
constexpr std::int64_t ten_18 = 1000000000000000000LL;

// A power of two, so that the index wraps with a mask.
constexpr std::size_t operand_count = 4096;

struct Operands {
    std::vector<std::int64_t> a, b, m;
};

std::int64_t uniform(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

// Moduli from lo to hi, and operands reduced to 0 .. m-1 as the square root
// passes them.
Operands make_operands(std::int64_t lo, std::int64_t hi, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Operands ops;
    for (std::size_t i = 0; i < operand_count; ++i) {
        std::int64_t m = uniform(rng, lo, hi);
        ops.m.push_back(m);
        ops.a.push_back(uniform(rng, 0, m - 1));
        ops.b.push_back(uniform(rng, 0, m - 1));
    }
    return ops;
}

std::int64_t int128_mul_mod(std::int64_t a, std::int64_t b, std::int64_t m) {
    return static_cast<std::int64_t>(i128(a) * b % m);
}

std::int64_t int128_pow_mod(std::int64_t a, std::int64_t e, std::int64_t m) {
    u128 base = static_cast<u128>(a);
    u128 y = 1;
    for (; e > 0; e >>= 1) {
        if ((e & 1) != 0) y = y * base % static_cast<u128>(m);
        base = base * base % static_cast<u128>(m);
    }
    return static_cast<std::int64_t>(y);
}

void mul_mod_bench(benchmark::State& state, const Operands* ops) {
    std::size_t i = 0;
    for (auto _ : state) {
        Whole r = mul_mod(ops->a[i], ops->b[i], ops->m[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (operand_count - 1);
    }
}

void int128_mul_mod_bench(benchmark::State& state, const Operands* ops) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::int64_t r = int128_mul_mod(ops->a[i], ops->b[i], ops->m[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (operand_count - 1);
    }
}

// For the powers, b holds the exponent.
void pow_mod_bench(benchmark::State& state, const Operands* ops) {
    std::size_t i = 0;
    for (auto _ : state) {
        Whole r = pow_mod(ops->a[i], ops->b[i], ops->m[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (operand_count - 1);
    }
}

void int128_pow_mod_bench(benchmark::State& state, const Operands* ops) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::int64_t r = int128_pow_mod(ops->a[i], ops->b[i], ops->m[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (operand_count - 1);
    }
}

// The measurements must be of the same results.
bool agree(const Operands& ops, bool powers) {
    int wrong = 0;
    for (std::size_t i = 0; i < operand_count; ++i) {
        std::int64_t got = powers ? pow_mod(ops.a[i], ops.b[i], ops.m[i]).value()
                                  : mul_mod(ops.a[i], ops.b[i], ops.m[i]).value();
        std::int64_t want = powers ? int128_pow_mod(ops.a[i], ops.b[i], ops.m[i])
                                   : int128_mul_mod(ops.a[i], ops.b[i], ops.m[i]);
        if (got != want) ++wrong;
    }
    if (wrong != 0) std::fprintf(stderr, "%d results differ from the 128-bit baseline\n", wrong);
    return wrong == 0;
}

// Shows the runs as usual and keeps their times for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                nanoseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

struct Pair {
    std::string label, measured, baseline;
};

}  // namespace

int main(int argc, char** argv) {
    establish_evaluation_settings();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static const Operands regime_1 = make_operands(2, ten_9, 1);
    static const Operands regime_2 = make_operands(ten_9 + 1, ten_12, 2);
    static const Operands regime_3 = make_operands(ten_12 + 1, ten_18, 3);
    // 60-bit moduli and exponents.
    static const Operands powers = [] {
        Operands ops = make_operands(std::int64_t{1} << 59, ten_18, 4);
        std::mt19937_64 rng(5);
        for (std::int64_t& e : ops.b) e = uniform(rng, std::int64_t{1} << 59, (std::int64_t{1} << 60) - 1);
        return ops;
    }();
    if (!agree(regime_1, false) || !agree(regime_2, false) || !agree(regime_3, false) || !agree(powers, true)) {
        return 1;
    }

    std::vector<Pair> pairs;
    auto add = [&pairs](const std::string& label, void (*measured)(benchmark::State&, const Operands*),
                        void (*baseline)(benchmark::State&, const Operands*), const Operands* ops) {
        benchmark::RegisterBenchmark(("residue/" + label).c_str(), measured, ops)->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("int128/" + label).c_str(), baseline, ops)->Unit(benchmark::kNanosecond);
        pairs.push_back({label, "residue/" + label, "int128/" + label});
    };
    add("mul_mod_to_1e9", mul_mod_bench, int128_mul_mod_bench, &regime_1);
    add("mul_mod_to_1e12", mul_mod_bench, int128_mul_mod_bench, &regime_2);
    add("mul_mod_to_1e18", mul_mod_bench, int128_mul_mod_bench, &regime_3);
    add("pow_mod_60_bit", pow_mod_bench, int128_pow_mod_bench, &powers);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-20s %12s %12s %8s\n", "", "ns/call", "128-bit ns", "ratio");
    for (const Pair& pair : pairs) {
        auto measured = reporter.nanoseconds.find(pair.measured);
        auto baseline = reporter.nanoseconds.find(pair.baseline);
        if (measured == reporter.nanoseconds.end() || baseline == reporter.nanoseconds.end()) continue;
        std::printf("%-20s %12.1f %12.1f %8.2f\n", pair.label.c_str(), measured->second, baseline->second,
                    measured->second / baseline->second);
    }
    return 0;
}
