/*
 * Compares the streamed period of sqrt(n) on every word width with separate exact computations. A
 * callback records the terms, widened to big integers, so that runs on different paths can be
 * compared with one expected list. Small radicands go through all paths, large ones only through
 * those wide enough for them. Further tests cover squares, periods known in closed form and
 * progress reports over a period of millions of terms.
 */
#include "engine/pell/quadratic.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "contfrac/sqrt_expansion.hpp"
#include "engine/integers/integer.hpp"
#include "tests/exact.hpp"

namespace {

using contfrac::Integer;
using contfrac::Words;

// Gives exact powers of any size, for radicands that no machine word can hold.
Integer power(unsigned long base, unsigned long e) {
    Integer r;
    mpz_ui_pow_ui(r.get_mpz_t(), base, e);
    return r;
}

// One period by the other recurrence for Q, in big integers:
// P_{k+1} = a_k Q_k - P_k, Q_{k+1} = (n - P_{k+1}^2) / Q_k.
std::vector<Integer> reference_period(const Integer& n) {
    Integer root = sqrt(n);
    // A square must leave here: the first step would give p = root and q = n - root^2 = 0, and the
    // next line would divide by it.
    if (root * root == n) return {};
    std::vector<Integer> terms;
    Integer p = 0, q = 1, a = root;
    // The term 2 root appears only at the end of a period, so it stops the loop. For n = 7, root =
    // 2: (p, q, a) runs (2, 3, 1), (1, 2, 1), (1, 3, 1), (2, 1, 4), giving 1 1 1 4. Each division
    // for q is exact.
    do {
        p = a * q - p;
        q = (n - p * p) / q;
        a = (root + p) / q;
        terms.push_back(a);
    } while (a != 2 * root);
    return terms;
}

// What one run handed to its callback.
struct Streamed {
    std::vector<Integer> terms;
    bool integer_that_fits = false; // a term passed as an Integer though it fits 64 bits
};

// The callback is generic because the type of a term depends on its path and size. It keeps a
// reference to s, which must outlive it.
auto recorder(Streamed& s) {
    return [&s](const auto& a) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Integer>)
            s.integer_that_fits |= mpz_fits_ulong_p(a.get_mpz_t()) != 0;
        s.terms.emplace_back(a);
    };
}

const Words all_words[] = {Words::w32, Words::w64, Words::w128, Words::big};

// Every path wide enough for n gives the reference's period, and its first half.
void expect_every_path_agrees(const Integer& n) {
    const std::vector<Integer> expected = reference_period(n);
    for (const Words words : all_words) {
        // Narrower paths than n needs are skipped; the comparison relies on Words being ordered
        // from narrow to wide.
        if (words < contfrac::words_for(n)) continue;
        SCOPED_TRACE(static_cast<int>(words));
        Streamed whole, half;
        const contfrac::QuadraticPeriod period =
            contfrac::for_each_period_term(n, words, recorder(whole));
        EXPECT_EQ(period.root, sqrt(n));
        EXPECT_EQ(period.period, expected.size());
        EXPECT_EQ(whole.terms, expected);
        // On the big path too, a term that fits 64 bits must arrive in a type other than Integer.
        EXPECT_FALSE(whole.integer_that_fits);
        const contfrac::HalfPeriod middle =
            contfrac::for_each_half_period_term(n, words, recorder(half));
        EXPECT_EQ(middle.period, expected.size());
        // An odd period rounds down: 13 has the period 1 1 1 1 6, so the middle is 2 and the half
        // run passes 1 1.
        EXPECT_EQ(middle.middle, expected.size() / 2);
        const auto m = static_cast<std::ptrdiff_t>(expected.size() / 2);
        EXPECT_EQ(half.terms, std::vector<Integer>(expected.begin(), expected.begin() + m));
    }
}

TEST(PeriodTerms, SmallRadicandsOnEveryPathMatchTheIntegerExpansionAndTheCore) {
    for (std::int64_t n = 0; n <= 3000; ++n) {
        SCOPED_TRACE(n);
        const exact::Expansion e = exact::expansion(n, 400);
        // a[0] is the integer part and is not streamed, so the period is a[1] to a[T]. A square
        // has T = 0 and gives an empty list.
        const std::vector<Integer> expected(e.a.begin() + 1, e.a.begin() + e.period + 1);
        EXPECT_EQ(
            contfrac::expand_sqrt(static_cast<std::int32_t>(n), contfrac::max_capacity).period,
            e.period);
        for (const Words words : all_words) {
            Streamed s;
            const auto period = contfrac::for_each_period_term(Integer(n), words, recorder(s));
            ASSERT_EQ(s.terms, expected) << static_cast<int>(words);
            ASSERT_EQ(period.period, static_cast<std::uint64_t>(e.period));
        }
    }
}

// Around the limits of each path: the values step past 2 root, and the terms are as large as
// the words allow (n = m^2 + d has a_1 = floor(2m / d)).
TEST(PeriodTerms, AtTheEdgesOfTheWordsMatchTheReference) {
    struct Row {
        std::string name;
        Integer n;
    };
    // Each base is a square m^2, so a positive d sits just above a square and a negative one just
    // below the next. 2^64 + 1 has the single term 2^33, while 2^64 - 1 has root 2^32 - 1 and the
    // terms 1, 2^33 - 2.
    std::vector<Row> rows;
    for (const auto& [name, base] : {std::pair{"2^32", power(2, 32)},
                                     {"2^62", power(2, 62)},
                                     {"2^64", power(2, 64)},
                                     {"2^126", power(2, 126)},
                                     {"2^128", power(2, 128)},
                                     {"2^254", power(2, 254)},
                                     {"10^40", power(10, 40)},
                                     {"10^100", power(10, 100)}})
        for (const long d : {-32L, -2L, -1L, 1L, 2L, 8L, 32L})
            rows.push_back({std::string(name) + std::to_string(d), base + d});
    // Long periods just below and above 2^32.
    for (const long d : {-400L, -392L, -26L, -13L})
        rows.push_back({"2^32" + std::to_string(d), power(2, 32) + d});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_every_path_agrees(row.n);
    }
}

TEST(PeriodTerms, SquaresHaveNoPeriod) {
    for (const Integer& n : {Integer(0), Integer(1), Integer(4), power(2, 64), power(10, 40)}) {
        SCOPED_TRACE(n.get_str());
        bool called = false;
        // Without a Words argument the call picks the path itself. For a square the callback must
        // not run at all, though the root is still returned.
        const auto period = contfrac::for_each_period_term(n, [&](const auto&) { called = true; });
        const auto half =
            contfrac::for_each_half_period_term(n, [&](const auto&) { called = true; });
        EXPECT_EQ(period.period, 0U);
        EXPECT_EQ(half.period, 0U);
        EXPECT_EQ(period.root * period.root, n);
        EXPECT_FALSE(called);
    }
}

TEST(PeriodTerms, KnownPeriodsAndTheirTerms) {
    struct Row {
        Integer n;
        std::vector<Integer> terms;
    };
    const Integer m = power(10, 30);
    // A period ends with twice the root: 6 for 13, whose root is 3, and 18 for 94, whose root is
    // 9. In the last row the 1 must come as a machine word and 2^65 - 2 as an Integer, within one
    // run.
    const Row rows[] = {
        {Integer(13), {1, 1, 1, 1, 6}},
        {Integer(94), {1, 2, 3, 1, 1, 5, 1, 8, 1, 5, 1, 1, 3, 2, 1, 18}},
        {m * m + 1, {2 * m}},                                     // period 1
        {m * m - 1, {1, 2 * (m - 1)}},                            // period 2
        {m * m + 2, {m, 2 * m}},                                  // period 2
        {power(2, 64) * power(2, 64) - 1, {1, power(2, 65) - 2}}, // a_T past 64 bits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n.get_str());
        Streamed s;
        contfrac::for_each_period_term(row.n, recorder(s));
        EXPECT_EQ(s.terms, row.terms);
        EXPECT_FALSE(s.integer_that_fits);
    }
}

// 10000000001011 has period 4 880 654 (a published record for its size).
TEST(PeriodTerms, LongPeriodReportsProgressEveryIntervalOfTerms) {
    // Reports come after each 2^20 = 1048576 terms and carry the running count. 4880654 terms pass
    // four such marks, the last at 4194304, and the end of the period adds no report.
    std::vector<std::uint64_t> reports;
    std::uint64_t count = 0;
    const auto period = contfrac::for_each_period_term(
        Integer(10000000001011), [&](const auto&) { ++count; },
        [&](std::uint64_t terms) { reports.push_back(terms); });
    EXPECT_EQ(period.period, 4880654U);
    EXPECT_EQ(count, 4880654U);
    const std::vector<std::uint64_t> expected = {1U << 20, 2U << 20, 3U << 20, 4U << 20};
    EXPECT_EQ(reports, expected);
}

} // namespace
