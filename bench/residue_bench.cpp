// Residue products, powers and square roots beside the same work done with
// the compiler's 128-bit integers, on the same operands; a summary at the end
// gives each as a ratio to its 128-bit baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/whole.hpp"
#include "rootmod/euler_power.hpp"
#include "rootmod/residue/residue.hpp"
#include "rootmod/rootmod.hpp"
#include "tests/support/exact128.hpp"
#include "tests/support/recording.hpp"

namespace {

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

// The least prime c * 2^k + 1 of 60 bits with c odd, so that 2^k divides
// p - 1 exactly.
std::int64_t prime_with_two_power(int k) {
    std::int64_t c = (std::int64_t{1} << (59 - k)) + 1;
    while (!exact::is_prime(static_cast<std::uint64_t>((c << k) + 1))) c += 2;
    return (c << k) + 1;
}

// Tonelli-Shanks in 128-bit integers, with the non-residue searched from 10001
// as the program does: the smaller root.
std::int64_t int128_sqrt_mod(std::int64_t a, std::int64_t p) {
    std::int64_t q = p - 1;
    int k = 0;
    for (; q % 2 == 0; q /= 2) ++k;
    std::int64_t z = 10001;
    while (exact::power(z, (p - 1) / 2, p) != p - 1) ++z;
    std::int64_t c = exact::power(z, q, p);
    std::int64_t t = exact::power(a, q, p);
    std::int64_t r = exact::power(a, (q + 1) / 2, p);
    while (t != 1) {
        int i = 0;
        for (std::int64_t s = t; s != 1; s = exact::product(s, s, p)) ++i;
        std::int64_t b = c;
        for (int j = 0; j < k - i - 1; ++j) b = exact::product(b, b, p);
        k = i;
        c = exact::product(b, b, p);
        t = exact::product(t, c, p);
        r = exact::product(r, b, p);
    }
    return 2 * r < p ? r : p - r;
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
        std::int64_t r = exact::product(ops->a[i], ops->b[i], ops->m[i]);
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
        std::int64_t r = exact::power(ops->a[i], ops->b[i], ops->m[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (operand_count - 1);
    }
}

// For the square roots, a holds squares modulo the prime in m.
void sqrt_mod_bench(benchmark::State& state, const Operands* ops) {
    std::size_t i = 0;
    for (auto _ : state) {
        Whole r = rootmod::sqrt_mod(ops->a[i], ops->m[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (operand_count - 1);
    }
}

void int128_sqrt_mod_bench(benchmark::State& state, const Operands* ops) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::int64_t r = int128_sqrt_mod(ops->a[i], ops->m[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (operand_count - 1);
    }
}

// The measurements must be of the same results.
bool agree(const Operands& ops, std::int64_t (*measured)(const Operands&, std::size_t),
           std::int64_t (*baseline)(const Operands&, std::size_t)) {
    int wrong = 0;
    for (std::size_t i = 0; i < operand_count; ++i) {
        if (measured(ops, i) != baseline(ops, i)) ++wrong;
    }
    if (wrong != 0) std::fprintf(stderr, "%d results differ from the 128-bit baseline\n", wrong);
    return wrong == 0;
}

// The composite searches, modulo absolute Euler pseudoprimes: p = qrs with
// each factor less one dividing (p-1)/2, so that every z prime to p gives
// z^((p-1)/2) = 1 and the search runs from 10001 up to the smallest factor q,
// which ends it with the composite stop. A family of them whose searches end
// among the first candidates, through the band where the kept powers begin
// (10257 to 20000, found by Pinch's parametrisation of the Carmichael
// numbers with three factors), and on to the longest: Chernick's
// (6k+1)(12k+1)(18k+1) for odd k, the largest of them up to 10^18 (k =
// 91471), and the longest search up to 10^18 of all, modulo
// 816649 * 933313 * 1049977. The table is checked before anything is timed:
// both searches must end at q.
struct Composite {
    std::int64_t p, factor;
};
bool prime(std::int64_t n) { return exact::is_prime(static_cast<std::uint64_t>(n)); }
Composite chernick_from(std::int64_t factor) {
    for (std::int64_t k = (factor - 1) / 6 | 1;; k += 2) {
        if (prime(6 * k + 1) && prime(12 * k + 1) && prime(18 * k + 1))
            return {(6 * k + 1) * (12 * k + 1) * (18 * k + 1), 6 * k + 1};
    }
}
Composite largest_chernick_number() {
    for (std::int64_t k = 92593;; k -= 2) {  // 1296 k^3 > 10^18 above
        const std::int64_t q = 6 * k + 1, r = 12 * k + 1, s = 18 * k + 1;
        const __int128 p = static_cast<__int128>(q) * r * s;
        if (p > ten_18) continue;
        if (prime(q) && prime(r) && prime(s)) return {static_cast<std::int64_t>(p), q};
    }
}
const std::vector<Composite> composites = [] {
    std::vector<Composite> family = {
        {1263159733610881, 10009}, {10112248204082641, 10099},  {562527932871169, 10253},
        {1201130758335241, 10267}, {2688435077496001, 10301},   {20413292344704001, 10501},
        {402179068083601, 11027},  {81360409748536801, 12007},  {15848930178025561, 13003},
        {4242746585381041, 15013}, {155987880645969793, 17509}, {709319675528703361, 19919},
    };
    for (std::int64_t factor : {40000, 100000, 250000}) family.push_back(chernick_from(factor));
    family.push_back(largest_chernick_number());
    family.push_back({816649LL * 933313 * 1049977, 816649});
    return family;
}();
const std::int64_t composite_p = composites[composites.size() - 2].p;
constexpr std::int64_t composite_a = 2;  // a^m is not 1, so the search is reached

// The same search in 128-bit integers: the first z >= 10001 whose power is
// neither 0 nor 1.
std::int64_t int128_composite_search(std::int64_t p) {
    std::int64_t z = 10001;
    for (;; ++z) {
        std::int64_t w = exact::power(z, (p - 1) / 2, p);
        if (w != 0 && w != 1) return z;
    }
}

// The program's search, as sqrt_mod makes it: euler_power for each
// candidate in turn, up to one whose power is -1 or not +-1.
std::int64_t program_search(std::int64_t p) {
    const Whole h = (p - 1) / 2, last = p - 1;
    for (std::int64_t z = 10001;; ++z) {
        poll_break();
        const Whole w = rootmod::euler_power(z, h, p);
        if ((w > 1 && w < last) || w == last) return z;
    }
}

void program_search_bench(benchmark::State& state, std::int64_t p) {
    for (auto _ : state) benchmark::DoNotOptimize(program_search(p));
}

void int128_search_bench(benchmark::State& state, std::int64_t p) {
    for (auto _ : state) benchmark::DoNotOptimize(int128_composite_search(p));
}

// sqrt_mod through its search to the stop, which ends the program: caught here.
bool composite_search_stops() {
    try {
        rootmod::sqrt_mod(composite_a, composite_p);
    } catch (const ProgramEnd& end) {
        return end.code == 0;
    }
    return false;
}

void composite_search_bench(benchmark::State& state) {
    for (auto _ : state) {
        bool stopped = composite_search_stops();
        benchmark::DoNotOptimize(stopped);
    }
}

// The same search with every power from the working values' pow_mod, as it
// was first written.
void plain_composite_search_bench(benchmark::State& state) {
    rootmod::powers_from_factors = false;
    for (auto _ : state) {
        bool stopped = composite_search_stops();
        benchmark::DoNotOptimize(stopped);
    }
    rootmod::powers_from_factors = true;
}

void int128_composite_search_bench(benchmark::State& state) {
    for (auto _ : state) {
        std::int64_t z = int128_composite_search(composite_p);
        benchmark::DoNotOptimize(z);
    }
}

// Shows the runs as usual and keeps their times for the summary: the median
// when the runs are repeated, else the one run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_.insert(name);
                nanoseconds[name] = run.GetAdjustedRealTime() * to_nanoseconds(run.time_unit);
            } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
                nanoseconds[name] = run.GetAdjustedRealTime() * to_nanoseconds(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

private:
    static double to_nanoseconds(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond: return 1;
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kSecond: return 1e9;
        }
        return 1;
    }
    std::set<std::string> medians_;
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
    // Square roots modulo a prime with k = 20, of squares; the first 256
    // repeat through the array.
    static const Operands roots = [] {
        std::int64_t p = prime_with_two_power(20);
        std::mt19937_64 rng(6);
        Operands ops;
        for (std::size_t i = 0; i < operand_count; ++i) {
            std::int64_t x = uniform(rng, 1, p - 1);
            ops.a.push_back(i < 256 ? exact::product(x, x, p) : ops.a[i % 256]);
            ops.b.push_back(0);
            ops.m.push_back(p);
        }
        std::printf("square roots modulo p = %lld\n", static_cast<long long>(p));
        return ops;
    }();

    auto products = [](const Operands& ops, std::size_t i) {
        return mul_mod(ops.a[i], ops.b[i], ops.m[i]).value();
    };
    auto int128_products = [](const Operands& ops, std::size_t i) {
        return exact::product(ops.a[i], ops.b[i], ops.m[i]);
    };
    auto power = [](const Operands& ops, std::size_t i) {
        return pow_mod(ops.a[i], ops.b[i], ops.m[i]).value();
    };
    auto int128_power = [](const Operands& ops, std::size_t i) {
        return exact::power(ops.a[i], ops.b[i], ops.m[i]);
    };
    auto root = [](const Operands& ops, std::size_t i) {
        return rootmod::sqrt_mod(ops.a[i], ops.m[i]).value();
    };
    auto int128_root = [](const Operands& ops, std::size_t i) { return int128_sqrt_mod(ops.a[i], ops.m[i]); };

    // sqrt_mod writes its stops, and its trace when asked; neither may happen
    // here, and a session without a terminal keeps any text off the screen.
    recorded::open_scripted("");
    rootmod::show_work = false;
    if (!agree(regime_1, products, int128_products) || !agree(regime_2, products, int128_products) ||
        !agree(regime_3, products, int128_products) || !agree(powers, power, int128_power) ||
        !agree(roots, root, int128_root)) {
        return 1;
    }
    if (!recorded::transcript().empty()) {
        std::fprintf(stderr, "sqrt_mod wrote with show_work off: %s\n", recorded::transcript()[0].c_str());
        return 1;
    }

    // Each search ends at its smallest factor, both ways; sqrt_mod stops there.
    for (const Composite& c : composites) {
        if (int128_composite_search(c.p) != c.factor || program_search(c.p) != c.factor) {
            std::fprintf(stderr, "the search modulo %lld does not end at %lld\n", static_cast<long long>(c.p),
                         static_cast<long long>(c.factor));
            return 1;
        }
    }
    if (!composite_search_stops() || recorded::transcript().empty()) {
        std::fprintf(stderr, "sqrt_mod does not stop modulo %lld\n", static_cast<long long>(composite_p));
        return 1;
    }

    std::printf("composite search modulo p = %lld, up to %lld\n", static_cast<long long>(composite_p),
                static_cast<long long>(composites[composites.size() - 2].factor));
    std::vector<Pair> pairs;
    auto add = [&pairs](const std::string& label, void (*measured)(benchmark::State&, const Operands*),
                        void (*baseline)(benchmark::State&, const Operands*), const Operands* ops) {
        benchmark::RegisterBenchmark(("residue/" + label).c_str(), measured, ops)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("int128/" + label).c_str(), baseline, ops)
            ->Unit(benchmark::kNanosecond);
        pairs.push_back({label, "residue/" + label, "int128/" + label});
    };
    add("mul_mod_to_1e9", mul_mod_bench, int128_mul_mod_bench, &regime_1);
    add("mul_mod_to_1e12", mul_mod_bench, int128_mul_mod_bench, &regime_2);
    add("mul_mod_to_1e18", mul_mod_bench, int128_mul_mod_bench, &regime_3);
    add("pow_mod_60_bit", pow_mod_bench, int128_pow_mod_bench, &powers);
    add("sqrt_mod_k_20", sqrt_mod_bench, int128_sqrt_mod_bench, &roots);
    benchmark::RegisterBenchmark("residue/composite_search", composite_search_bench)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("int128/composite_search", int128_composite_search_bench)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("plain/composite_search", plain_composite_search_bench)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    pairs.push_back({"composite_search", "residue/composite_search", "int128/composite_search"});
    pairs.push_back({"plain_search", "plain/composite_search", "int128/composite_search"});
    // The family, each search alone as sqrt_mod makes it, named by where it ends.
    for (const Composite& c : composites) {
        const std::string label = "search_to_" + std::to_string(c.factor);
        const std::int64_t p = c.p;
        auto* measured = benchmark::RegisterBenchmark(
            ("residue/" + label).c_str(), [p](benchmark::State& state) { program_search_bench(state, p); });
        auto* baseline = benchmark::RegisterBenchmark(
            ("int128/" + label).c_str(), [p](benchmark::State& state) { int128_search_bench(state, p); });
        for (auto* b : {measured, baseline}) {
            b->Unit(benchmark::kMicrosecond);
            if (c.factor > 100000) b->Iterations(3);
        }
        pairs.push_back({label, "residue/" + label, "int128/" + label});
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nworking values: %s\n", work_detail::backend_name);
    std::printf("%-20s %12s %12s %8s\n", "", "ns/call", "128-bit ns", "ratio");
    for (const Pair& pair : pairs) {
        auto measured = reporter.nanoseconds.find(pair.measured);
        auto baseline = reporter.nanoseconds.find(pair.baseline);
        if (measured == reporter.nanoseconds.end() || baseline == reporter.nanoseconds.end()) continue;
        std::printf("%-20s %12.1f %12.1f %8.2f\n", pair.label.c_str(), measured->second, baseline->second,
                    measured->second / baseline->second);
    }
    return 0;
}
