// Work's own arithmetic (64-bit integers, unevaluated quotients, rounded
// wide products and their quotients) against the same operations evaluated
// one by one on 80-bit values, by each reference column of the table of
// working-value operations: the configured backend, and on x86 the x87 unit
// itself. Every case compares the value (a zero of either sign counts as
// zero: its sign is never observable), the stored integer, or the error.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/ends/program_end.hpp"
#include "common/numbers/whole.hpp"
#include "tests/support/extended_cases.hpp"
#include "tests/support/working_operations.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
#include "tests/support/x87_reference.hpp"
#define WORK_TEST_HAS_X87 1
#endif

namespace {

using u128 = unsigned __int128;

using extended_cases::Case;
using extended_cases::Implementation;
using extended_cases::Op;
using extended_cases::Outcome;

// One reference: a column of the table of working-value operations.
struct Reference {
    const char* name;
    const Implementation* column;

    Outcome run(Op op, const Case& c) const { return column[extended_cases::row(op)](c); }
    // x op y for an arithmetic op; a fault is left in `fault`, as the backends leave it.
    Ext80 apply(Op op, Ext80 x, Ext80 y, Fault& fault) const {
        const Outcome o = run(op, {x, y});
        if (o.fault != Fault::none) fault = o.fault;
        return o.value;
    }
    // Whether x op y holds, for a comparison.
    bool holds(Op op, Ext80 x, Ext80 y) const { return (run(op, {x, y}).integer & 1) != 0; }
    Ext80 of(std::int64_t n) const {
        return run(Op::from_int64, {{}, {}, static_cast<std::uint64_t>(n)}).value;
    }
    Ext80 of_unsigned(std::uint64_t n) const { return run(Op::from_uint64, {{}, {}, n}).value; }
};

// The configured backend, and on x86 with the software one the x87 unit too.
std::vector<Reference> references() {
#if defined(WORKING_VALUES_X87)
    return {{"x87", extended_cases::x87_backend_column}};
#else
    std::vector<Reference> refs = {{"soft", extended_cases::soft_column}};
#if defined(WORK_TEST_HAS_X87)
    refs.push_back({"x87", extended_cases::x87_backend_column});
#endif
    return refs;
#endif
}

bool same_value(Ext80 x, Ext80 y) { return same_bits(x, y) || (x.significand == 0 && y.significand == 0); }

std::string bits(Ext80 v) {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016llx", v.sign_exponent,
                  static_cast<unsigned long long>(v.significand));
    return text;
}

// The case count from WORK_CASES, for longer runs on demand.
long cases(long normal) {
    const char* text = std::getenv("WORK_CASES");
    return text != nullptr ? std::strtol(text, nullptr, 10) : normal;
}

// The stored integer of a reference value, or 207 when it is out of range.
struct Stored {
    bool valid;
    std::int64_t value;
    friend bool operator==(Stored x, Stored y) {
        return x.valid == y.valid && (!x.valid || x.value == y.value);
    }
};

Stored reference_store(const Reference& ref, Ext80 v) {
    const Outcome rounded = ref.run(Op::round_to_integral, {v, {}});
    const Outcome stored = ref.run(Op::to_int64, {rounded.value, {}});
    return {stored.fault == Fault::none, stored.integer};
}

// Work's store, with its run-time error as "not valid".
Stored work_store(Work w) {
    try {
        return {true, Whole(w).value()};
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 207);
        return {false, 0};
    }
}

// Integers of every bit length, both signs, and the ends of the range.
std::int64_t any_int64(std::mt19937_64& rng) {
    switch (rng() % 8) {
    case 0: return INT64_MIN + static_cast<std::int64_t>(rng() % 4);
    case 1: return INT64_MAX - static_cast<std::int64_t>(rng() % 4);
    case 2: return static_cast<std::int64_t>(rng() % 9) - 4;
    default: break;
    }
    int bits = static_cast<int>(rng() % 64);
    auto v = static_cast<std::int64_t>(bits == 0 ? 0 : rng() >> (64 - bits));
    return (rng() & 1) != 0 ? -v : v;
}

// Divisors of the sizes the programs use (constants, moduli to 10^18) and
// beyond, to +-2^63.
std::int64_t any_divisor(std::mt19937_64& rng) {
    std::int64_t d = 0;
    switch (rng() % 6) {
    case 0: d = std::int64_t{1} << (rng() % 63); break;
    case 1: d = static_cast<std::int64_t>(rng() % 1000000000000000000ULL) + 1; break;
    case 2: {
        const std::int64_t constants[] = {
            1, 2, 10, 1000000, 1000000000, 1000000000000LL, 1000000000000000000LL};
        d = constants[rng() % 7];
        break;
    }
    default: d = any_int64(rng); break;
    }
    if (d == 0) d = 3;
    return (rng() & 1) != 0 && d != INT64_MIN ? -d : d;
}

// A numerator for n/d: random, or on or next to a tie k + 1/2, or an exact
// multiple, whenever the range allows it.
std::int64_t numerator_for(std::int64_t d, std::mt19937_64& rng) {
    if (rng() % 3 == 0) return any_int64(rng);
    const u128 ad = d < 0 ? u128(0) - u128(static_cast<__int128>(d)) : u128(d);
    const u128 limit = u128(1) << 63;
    const u128 k = ad == 0 ? 0 : u128(rng() % static_cast<std::uint64_t>(limit / ad + 1));
    u128 n = k * ad;
    switch (rng() % 4) {
    case 0: break;                               // exact
    case 1: n += ad / 2; break;                  // a tie for an even divisor
    case 2: n += ad / 2 + rng() % 3 - 1; break;  // next to it
    default: n += rng() % (ad == 0 ? 1 : static_cast<std::uint64_t>(ad)); break;
    }
    if (n > limit) n = limit;
    const bool negative = (rng() & 1) != 0;
    if (!negative && n == limit) n = limit - 1;
    return negative ? static_cast<std::int64_t>(u128(0) - n) : static_cast<std::int64_t>(n);
}

}  // namespace

// Quotients of 64-bit integers: the store takes the exact nearest integer,
// ties to even; the reference rounds to 64 bits first, then to an integer.
TEST(WorkQuotients, StoreEqualsTheRoundedQuotientStored) {
    std::mt19937_64 rng(20261222);
    const long count = cases(2000000);
    for (const Reference& ref : references()) {
        for (long i = 0; i < count; ++i) {
            const std::int64_t d = any_divisor(rng);
            const std::int64_t n = numerator_for(d, rng);
            Fault fault = Fault::none;
            const Ext80 q = ref.apply(Op::div, ref.of(n), ref.of(d), fault);
            ASSERT_EQ(fault, Fault::none);
            const Stored want = reference_store(ref, q);
            if (!want.valid) {
                // Only (-2^63)/(-1) leaves the range; the inline store raises.
                ASSERT_EQ(n, INT64_MIN);
                ASSERT_EQ(d, -1);
                ASSERT_FALSE(work_store(Work(Whole(n)) / Work(Whole(d))).valid);
                continue;
            }
            const Whole got = Work(Whole(n)) / Work(Whole(d));
            ASSERT_EQ(got.value(), want.value) << ref.name << ": " << n << " / " << d;
        }
    }
}

// Quotients no larger than 1 in magnitude (a residue over its modulus, and
// the edges around it): zero, half the divisor and its neighbours, the
// divisor itself and one past it, for even and odd divisors of every size,
// +-1 and -2^63, with every sign.
TEST(WorkQuotients, SmallQuotientsStoreAsTheRoundedQuotient) {
    const std::int64_t divisors[] = {1,
                                     2,
                                     3,
                                     4,
                                     5,
                                     1000000,
                                     1000000007,
                                     999999999999999999LL,
                                     1000000000000000000LL,
                                     INT64_MAX - 1,
                                     INT64_MAX,
                                     INT64_MIN};
    for (const Reference& ref : references()) {
        for (std::int64_t base : divisors) {
            for (int d_sign : {1, -1}) {
                if (base == INT64_MIN && d_sign < 0) continue;
                const std::int64_t d = base * d_sign;
                const std::uint64_t size = work_detail::magnitude(d);
                const std::uint64_t half = size / 2;
                const std::uint64_t sizes[] = {0, 1, 2, half - 1, half, half + 1, size - 1, size, size + 1};
                for (std::uint64_t n_size : sizes) {
                    if (n_size > (std::uint64_t{1} << 63) || n_size > size + 1) continue;
                    for (int n_sign : {1, -1}) {
                        if (n_sign > 0 && n_size == std::uint64_t{1} << 63) continue;
                        const auto n = static_cast<std::int64_t>(n_sign > 0 ? n_size : 0 - n_size);
                        Fault fault = Fault::none;
                        const Stored want =
                            reference_store(ref, ref.apply(Op::div, ref.of(n), ref.of(d), fault));
                        ASSERT_EQ(fault, Fault::none);
                        ASSERT_EQ(work_store(Work(Whole(n)) / Work(Whole(d))), want)
                            << ref.name << ": " << n << " / " << d;
                    }
                }
            }
        }
    }
}

// A quotient used other than by a store is the rounded 80-bit quotient:
// compared, added to, negated.
TEST(WorkQuotients, UsedUnstoredTheyAreTheRoundedQuotient) {
    std::mt19937_64 rng(5);
    for (const Reference& ref : references()) {
        for (long i = 0; i < cases(300000); ++i) {
            const std::int64_t d = any_divisor(rng);
            const std::int64_t n = numerator_for(d, rng);
            const std::int64_t k = any_int64(rng);
            Fault fault = Fault::none;
            const Ext80 q = ref.apply(Op::div, ref.of(n), ref.of(d), fault);
            const Work w = Work(Whole(n)) / Work(Whole(d));
            ASSERT_TRUE(same_value(to_ext80(w), q)) << n << " / " << d;
            const Ext80 kk = ref.of(k);
            ASSERT_EQ(w < Work(Whole(k)), ref.holds(Op::less, q, kk)) << n << " / " << d << " < " << k;
            ASSERT_EQ(w == Work(Whole(k)), ref.holds(Op::equal, q, kk)) << n << " / " << d << " == " << k;
            const Ext80 sum = ref.apply(Op::add, q, kk, fault);
            ASSERT_TRUE(same_value(to_ext80(w + Work(Whole(k))), sum)) << n << " / " << d << " + " << k;
            const Ext80 negated = ref.apply(Op::sub, ref.of(0), q, fault);
            ASSERT_TRUE(same_value(to_ext80(-w), negated)) << "-(" << n << " / " << d << ")";
            ASSERT_EQ(w.negative(), ref.holds(Op::less, q, ref.of(0)));
            ASSERT_EQ(work_store(-w), reference_store(ref, negated)) << "-(" << n << " / " << d << ")";
        }
    }
}

// Sums, differences and products of 64-bit integers, in and beyond 64 bits.
TEST(WorkIntegers, SumsDifferencesAndProductsMatchTheReference) {
    std::mt19937_64 rng(11);
    for (const Reference& ref : references()) {
        for (long i = 0; i < cases(1000000); ++i) {
            std::int64_t x = any_int64(rng);
            std::int64_t y = any_int64(rng);
            if (rng() % 4 == 0)  // at the edge, never overflowing on the way
                y = (rng() & 1) != 0 ? (x < 0 ? INT64_MAX + x : INT64_MAX - x) : INT64_MIN - (x < 0 ? x : -x);
            const Ext80 ex = ref.of(x), ey = ref.of(y);
            const Work wx = Whole(x), wy = Whole(y);
            Fault fault = Fault::none;
            ASSERT_TRUE(same_value(to_ext80(wx + wy), ref.apply(Op::add, ex, ey, fault))) << x << " + " << y;
            ASSERT_TRUE(same_value(to_ext80(wx - wy), ref.apply(Op::sub, ex, ey, fault))) << x << " - " << y;
            const Ext80 p = ref.apply(Op::mul, ex, ey, fault);
            const Work wp = wx * wy;
            ASSERT_TRUE(same_value(to_ext80(wp), p))
                << x << " * " << y << ": " << bits(to_ext80(wp)) << " " << bits(p);
            ASSERT_EQ(wp < wx, ref.holds(Op::less, p, ex));
            ASSERT_EQ(work_store(wp), reference_store(ref, p)) << x << " * " << y;
            ASSERT_EQ(fault, Fault::none);
        }
    }
}

// A rounded product beyond 64 bits divided by a modulus, as the remainder of
// the largest moduli estimates its quotient: products of the sizes the
// program forms, and numerators built to lie next to q + 1/2, where rounding
// to 64 bits first can land on the half and change the store.
TEST(WorkWideQuotients, RoundedProductByModulusMatchesTheReference) {
    std::mt19937_64 rng(3);
    const long count = cases(2000000);
    for (const Reference& ref : references()) {
        long near_half = 0;
        for (long i = 0; i < count; ++i) {
            std::int64_t a = 0, b = 0, m = 0;
            if (i % 2 == 0) {
                m = static_cast<std::int64_t>(rng() % 1000000000000000000ULL) + 1;
                a = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(m)) - m / 2;
                b = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(m)) - m / 2;
            } else {
                a = any_int64(rng);
                b = any_int64(rng);
                m = any_divisor(rng);
            }
            Fault fault = Fault::none;
            const Ext80 x = ref.apply(Op::mul, ref.of(a), ref.of(b), fault);
            const Ext80 q = ref.apply(Op::div, x, ref.of(m), fault);
            const Work wq = Work(Whole(a)) * Work(Whole(b)) / Work(Whole(m));
            ASSERT_TRUE(same_value(to_ext80(wq), q)) << a << " * " << b << " / " << m;
            ASSERT_EQ(work_store(wq), reference_store(ref, q)) << a << " * " << b << " / " << m;
        }
        for (long i = 0; i < count; ++i) {
            // N = u * 2^k (64 significant bits) next to (q + 1/2) * d.
            const auto d = static_cast<std::uint64_t>(any_divisor(rng) & INT64_MAX) | 1u << (rng() % 2);
            const int q_bits = static_cast<int>(rng() % 63);
            const u128 q = u128(rng() >> (64 - q_bits - 1)) | 1;
            const u128 target = (2 * q + 1) * d;  // twice the numerator
            if (target >> 126 != 0) continue;
            const int n_bits = 128 - std::countl_zero(static_cast<std::uint64_t>(target >> 64)) - 1;
            if (n_bits <= 64) continue;
            const int k = n_bits - 64;
            u128 n = ((target / 2) >> k) + (rng() % 5) - 2;  // u, near the target's
            n <<= k;
            const u128 top = n >> k;
            if (top >> 64 != 0 || top >> 63 == 0) continue;
            // n as a product: u * 2^k with u < 2^64, formed exactly.
            const auto u = static_cast<std::uint64_t>(top);
            const std::int64_t sign = (rng() & 1) != 0 ? -1 : 1;
            const std::int64_t divisor =
                (rng() & 1) != 0 ? -static_cast<std::int64_t>(d) : static_cast<std::int64_t>(d);
            Work numerator = Work(static_cast<unsigned long long>(u)) *
                             Work(Whole(std::int64_t{1} << (k / 2))) *
                             Work(Whole(std::int64_t{1} << (k - k / 2))) * Work(sign);
            Fault fault = Fault::none;
            Ext80 en = ref.of_unsigned(u);
            en = ref.apply(Op::mul, en, ref.of(std::int64_t{1} << (k / 2)), fault);
            en = ref.apply(Op::mul, en, ref.of(std::int64_t{1} << (k - k / 2)), fault);
            en = ref.apply(Op::mul, en, ref.of(sign), fault);
            ASSERT_TRUE(same_value(to_ext80(numerator), en));
            const Ext80 eq = ref.apply(Op::div, en, ref.of(divisor), fault);
            const Work wq = numerator / Work(Whole(divisor));
            ASSERT_TRUE(same_value(to_ext80(wq), eq)) << bits(en) << " / " << divisor;
            const Stored want = reference_store(ref, eq);
            ASSERT_EQ(work_store(wq), want) << bits(en) << " / " << divisor;
            // Count the cases where rounding to 64 bits first changed the
            // store from the exact quotient's nearest integer.
            const u128 exact = (u128(u) << k) / d;
            const u128 rest = (u128(u) << k) % d;
            const u128 nearest = exact + ((2 * rest > d || (2 * rest == d && (exact & 1) != 0)) ? 1 : 0);
            if (want.valid) {
                const u128 magnitude =
                    want.value < 0 ? u128(0) - u128(static_cast<__int128>(want.value)) : u128(want.value);
                if (magnitude != nearest) ++near_half;
            }
        }
        // The construction must reach the cases it is built for.
        EXPECT_GT(near_half, count / 1000) << ref.name;
        std::printf("%s: %ld stores where the 64-bit rounding decided\n", ref.name, near_half);
    }
}

// Values of every kind mixed in one expression, as read_number and the
// large stores produce them.
TEST(WorkMixed, ExtendedValuesThroughEveryOperation) {
    std::mt19937_64 rng(17);
    for (const Reference& ref : references()) {
        for (long i = 0; i < cases(200000); ++i) {
            const std::int64_t x = any_int64(rng), y = any_int64(rng);
            const std::int64_t d = any_divisor(rng);
            Fault fault = Fault::none;
            // (x*y) is beyond 64 bits as often as not; (x/d) a fraction.
            const Ext80 p = ref.apply(Op::mul, ref.of(x), ref.of(y), fault);
            const Ext80 q = ref.apply(Op::div, ref.of(x), ref.of(d), fault);
            const Work wp = Work(Whole(x)) * Work(Whole(y));
            const Work wq = Work(Whole(x)) / Work(Whole(d));
            Fault f1 = Fault::none, f2 = Fault::none, f3 = Fault::none;
            ASSERT_TRUE(same_value(to_ext80(wp + wq), ref.apply(Op::add, p, q, f1)));
            ASSERT_TRUE(same_value(to_ext80(wp - wq), ref.apply(Op::sub, p, q, f1)));
            ASSERT_TRUE(same_value(to_ext80(wp * wq), ref.apply(Op::mul, p, q, f2)));
            if (!(q.significand == 0)) {
                ASSERT_TRUE(same_value(to_ext80(wp / wq), ref.apply(Op::div, p, q, f3)));
            }
            ASSERT_EQ(wq < wp, ref.holds(Op::less, q, p));
            ASSERT_EQ(wq == wp, ref.holds(Op::equal, q, p));
            ASSERT_EQ(work_store(wp * wq), reference_store(ref, ref.apply(Op::mul, p, q, f2)));
        }
    }
}

// The sign of a zero never shows: not in negative(), not in a comparison,
// not in a store, and a division by it is the same error.
TEST(WorkMixed, ZerosOfEitherSignBehaveAlike) {
    const Work zeros[] = {Work(0),        -Work(0),
                          Work(0) / -5,   Work(Whole(-3)) * 0,
                          -(Work(0) / 7), Work(1) / Work(Whole(INT64_MIN)) * 0};
    for (const Work& z : zeros) {
        EXPECT_FALSE(z.negative());
        EXPECT_TRUE(z == 0);
        EXPECT_FALSE(z < 0);
        EXPECT_FALSE(Work(0) < z);
        EXPECT_EQ(Whole(z).value(), 0);
        EXPECT_TRUE(fractional_part(z) == 0);
    }
}
