// The cost of letting Ctrl-Break into a long computation: poll_break() beside
// the pow_mod that each candidate of the non-residue search costs, and beside
// a mul_mod, the step of the order loops. Release build on the 2-core CI
// machine: poll_break 0.45 ns a call, against 14-20 us for a candidate and
// 160-210 ns for a mul_mod, so under 0.01% of the search and about 0.3% of
// the order loops; the with/without pairs differ by less than their noise.
// On the terminal the rare slow path adds a poll of the terminal every 10 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/console/console.hpp"
#include "common/console/display.hpp"
#include "common/numbers/whole.hpp"
#include "rootmod/residue/residue.hpp"
#include "tests/support/recording.hpp"

namespace {

// A 60-bit modulus and exponent, as in the search for a non-residue.
constexpr std::int64_t modulus = 991874518536877849;
constexpr std::int64_t exponent = (modulus - 1) / 2;

void poll_break_alone(benchmark::State& state) {
    for (auto _ : state) poll_break();
}

void pow_mod_alone(benchmark::State& state) {
    std::int64_t z = 10001;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pow_mod(z, exponent, modulus).value());
        ++z;
    }
}

void pow_mod_with_poll(benchmark::State& state) {
    std::int64_t z = 10001;
    for (auto _ : state) {
        poll_break();
        benchmark::DoNotOptimize(pow_mod(z, exponent, modulus).value());
        ++z;
    }
}

void mul_mod_alone(benchmark::State& state) {
    std::int64_t t = 123456789012345;
    for (auto _ : state) {
        t = mul_mod(t, t, modulus).value();
        benchmark::DoNotOptimize(t);
    }
}

void mul_mod_with_poll(benchmark::State& state) {
    std::int64_t t = 123456789012345;
    for (auto _ : state) {
        poll_break();
        t = mul_mod(t, t, modulus).value();
        benchmark::DoNotOptimize(t);
    }
}

BENCHMARK(poll_break_alone);
BENCHMARK(pow_mod_alone);
BENCHMARK(pow_mod_with_poll);
BENCHMARK(mul_mod_alone);
BENCHMARK(mul_mod_with_poll);

}  // namespace

int main(int argc, char** argv) {
    // A session whose display is asked as a terminal's would be, every ~10 ms.
    establish_evaluation_settings();
    recorded::open_scripted("");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
