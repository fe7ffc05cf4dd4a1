// The software extended operations beside the x87 unit's, on the same
// operands: whole numbers up to 10^18 and their quotients (the values the
// programs work on), and random normal values. Each iteration runs one
// operation over a ring of operand pairs, so the figure is the throughput
// of independent operations, call included for the software side.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/numbers/extended/soft.hpp"

namespace {

constexpr std::size_t ring = 4096;  // a power of two, so that the index wraps with a mask

struct Pairs {
    std::vector<Ext80> a, b;
};

// Whole numbers of all sizes up to 10^18 (either sign), and every second
// first operand a quotient of two of them, as the programs' expressions mix.
Pairs whole_pairs() {
    std::mt19937_64 rng(7);
    auto whole = [&] {
        const auto v = static_cast<std::int64_t>(rng() % 1000000000000000000u >> (rng() % 60)) + 1;
        return soft_ext::from_int64((rng() & 1) != 0 ? v : -v);
    };
    Pairs p;
    for (std::size_t i = 0; i < ring; ++i) {
        Fault ignored = Fault::none;
        p.a.push_back((i & 1) != 0 ? soft_ext::div(whole(), whole(), ignored) : whole());
        p.b.push_back(whole());
    }
    return p;
}

// Random normal values of moderate exponent (no overflow or underflow).
Pairs random_pairs() {
    std::mt19937_64 rng(8);
    auto value = [&] {
        return Ext80{rng() | 0x8000000000000000u,
                     static_cast<std::uint16_t>((rng() & 0x8000) | (16383 - 500 + rng() % 1000))};
    };
    Pairs p;
    for (std::size_t i = 0; i < ring; ++i) {
        p.a.push_back(value());
        p.b.push_back(value());
    }
    return p;
}

const Pairs& pairs(int kind) {
    static const Pairs whole = whole_pairs(), random = random_pairs();
    return kind == 0 ? whole : random;
}

template <Ext80 (*op)(Ext80, Ext80, Fault&)>
void soft_binary(benchmark::State& state) {
    const Pairs& p = pairs(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        Fault fault = Fault::none;
        benchmark::DoNotOptimize(op(p.a[i], p.b[i], fault));
        benchmark::DoNotOptimize(fault);
        i = (i + 1) & (ring - 1);
    }
}
BENCHMARK(soft_binary<soft_ext::add>)->Name("soft/add")->Arg(0)->Arg(1);
BENCHMARK(soft_binary<soft_ext::sub>)->Name("soft/sub")->Arg(0)->Arg(1);
BENCHMARK(soft_binary<soft_ext::mul>)->Name("soft/mul")->Arg(0)->Arg(1);
BENCHMARK(soft_binary<soft_ext::div>)->Name("soft/div")->Arg(0)->Arg(1);

template <Ext80 (*op)(Ext80)>
void soft_unary(benchmark::State& state) {
    const Pairs& p = pairs(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op(p.a[i]));
        i = (i + 1) & (ring - 1);
    }
}
BENCHMARK(soft_unary<soft_ext::round_to_integral>)->Name("soft/round_to_integral")->Arg(0);
BENCHMARK(soft_unary<soft_ext::fractional_part>)->Name("soft/fractional_part")->Arg(0);

void soft_less(benchmark::State& state) {
    const Pairs& p = pairs(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(soft_ext::less(p.a[i], p.b[i]));
        i = (i + 1) & (ring - 1);
    }
}
BENCHMARK(soft_less)->Name("soft/less")->Arg(0);

void soft_to_int64(benchmark::State& state) {
    const Pairs& p = pairs(0);
    std::size_t i = 0;
    for (auto _ : state) {
        std::int64_t n = 0;
        benchmark::DoNotOptimize(soft_ext::to_int64(p.b[i], n));
        benchmark::DoNotOptimize(n);
        i = (i + 1) & (ring - 1);
    }
}
BENCHMARK(soft_to_int64)->Name("soft/to_int64");

void soft_from_int64(benchmark::State& state) {
    std::int64_t v = 123456789012345678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(soft_ext::from_int64(v));
        v = v * 6364136223846793005 + 1442695040888963407;
    }
}
BENCHMARK(soft_from_int64)->Name("soft/from_int64");

#if defined(__x86_64__) || defined(__i386__)
// The same operations on the x87 unit (long double), under the programs'
// settings: 64-bit precision, round to nearest.
std::vector<long double> native(const std::vector<Ext80>& values) {
    std::vector<long double> r;
    for (const Ext80 v : values) {
        long double x = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(&x);
        std::memcpy(bytes, &v.significand, 8);
        std::memcpy(bytes + 8, &v.sign_exponent, 2);
        r.push_back(x);
    }
    return r;
}

struct NativePairs {
    std::vector<long double> a, b;
};

const NativePairs& native_pairs(int kind) {
    static const NativePairs whole{native(pairs(0).a), native(pairs(0).b)},
        random{native(pairs(1).a), native(pairs(1).b)};
    return kind == 0 ? whole : random;
}

void set_x87_control() {
    const std::uint16_t cw = 0x037F;
    asm volatile("fldcw %0" : : "m"(cw));
}

enum class NativeOp { add, sub, mul, div };

template <NativeOp op>
void x87_binary(benchmark::State& state) {
    set_x87_control();
    const NativePairs& p = native_pairs(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        long double r = 0;
        switch (op) {
        case NativeOp::add: r = p.a[i] + p.b[i]; break;
        case NativeOp::sub: r = p.a[i] - p.b[i]; break;
        case NativeOp::mul: r = p.a[i] * p.b[i]; break;
        case NativeOp::div: r = p.a[i] / p.b[i]; break;
        }
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (ring - 1);
    }
}
BENCHMARK(x87_binary<NativeOp::add>)->Name("x87/add")->Arg(0)->Arg(1);
BENCHMARK(x87_binary<NativeOp::sub>)->Name("x87/sub")->Arg(0)->Arg(1);
BENCHMARK(x87_binary<NativeOp::mul>)->Name("x87/mul")->Arg(0)->Arg(1);
BENCHMARK(x87_binary<NativeOp::div>)->Name("x87/div")->Arg(0)->Arg(1);

void x87_round_to_integral(benchmark::State& state) {
    set_x87_control();
    const NativePairs& p = native_pairs(0);
    std::size_t i = 0;
    for (auto _ : state) {
        long double r;
        asm("frndint" : "=t"(r) : "0"(p.a[i]));
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (ring - 1);
    }
}
BENCHMARK(x87_round_to_integral)->Name("x87/round_to_integral");
#endif

}  // namespace

BENCHMARK_MAIN();
