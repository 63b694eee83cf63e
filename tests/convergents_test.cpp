/*
 * Checks the 32-bit numerators and denominators computed from a list of terms, and the index at
 * which a Pell solution stands among them. Terms are either written out or taken from the square
 * root expansion, and the chosen index then selects the convergent to compare. Small results are
 * matched with exact fractions, and larger ones with values reduced modulo 2^32. The last tests
 * pass indices and capacities outside the valid range and check how they are clamped.
 */
#include "contfrac/convergents.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "contfrac/sqrt_expansion.hpp"
#include "tests/exact.hpp"

namespace {

using contfrac::compute_convergents;
using contfrac::Convergents;
using contfrac::pell_solution_index;

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// Equality compares the fields, not the values: 1/-4 and -1/4 count as different, so the tests
// also fix which part carries the sign.
struct Fraction {
    std::int32_t num;
    std::int32_t den;
    bool operator==(const Fraction&) const = default;
};

// Copies the first count entries, since the arrays are sized by capacity and may be longer than
// the computed part.
std::vector<Fraction> fractions(const Convergents& c) {
    std::vector<Fraction> out;
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.count); ++i)
        out.push_back({c.num[i], c.den[i]});
    return out;
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Fraction. Without it a failure would not show the value as num/den.
void PrintTo(const Fraction& f, std::ostream* os) {
    *os << f.num << '/' << f.den;
}

// The terms of sqrt(n) from the core, extended to index last.
std::vector<std::int32_t> sqrt_terms(std::int32_t n, std::int32_t last) {
    // The largest capacity leaves room for the extension to reach the requested index.
    contfrac::SqrtExpansion e = contfrac::expand_sqrt(n, contfrac::max_capacity);
    contfrac::extend_terms(e, last);
    return {e.terms.begin(), e.terms.begin() + e.count};
}

TEST(ComputeConvergents, KnownExpansions) {
    struct Row {
        const char* name;
        std::vector<std::int32_t> terms;
        std::vector<Fraction> expected;
    };
    // The last row shows that signs are left where the recurrence puts them: after 0/1 the term -4
    // gives h = -4 * 0 + 1 = 1 and k = -4 * 1 + 0 = -4, hence 1/-4.
    const Row rows[] = {
        {"one term", {5}, {{5, 1}}},
        {"156/728", {0, 4, 1, 2}, {{0, 1}, {1, 4}, {1, 5}, {3, 14}}},
        {"pi",
         {3, 7, 15, 1, 292, 1, 1, 1, 2, 1},
         {{3, 1},
          {22, 7},
          {333, 106},
          {355, 113},
          {103993, 33102},
          {104348, 33215},
          {208341, 66317},
          {312689, 99532},
          {833719, 265381},
          {1146408, 364913}}},
        {"sqrt 8", {2, 1, 4, 1, 4, 1}, {{2, 1}, {3, 1}, {14, 5}, {17, 6}, {82, 29}, {99, 35}}},
        {"-156/728", {0, -4, -1, -2}, {{0, 1}, {1, -4}, {-1, 5}, {3, -14}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto last = static_cast<std::int32_t>(row.terms.size()) - 1;
        const Convergents c = compute_convergents(row.terms, last);
        EXPECT_EQ(c.count, last + 1);
        EXPECT_EQ(c.capacity, contfrac::default_capacity);
        EXPECT_EQ(fractions(c), row.expected);
    }
}

// The argument is an index, not a number of terms, so 0 asks for one convergent.
TEST(ComputeConvergents, LastZeroReadsOnlyTheFirstTerm) {
    const std::vector<std::int32_t> terms = {7, 1, 4};
    const Convergents c = compute_convergents(terms, 0);
    EXPECT_EQ(fractions(c), (std::vector<Fraction>{{7, 1}}));
}

TEST(PellSolutionIndex, EvenAndOddPeriods) {
    struct Row {
        std::int32_t period, j, index;
    };
    // An even period T gives j * T - 1, and an odd one 2 * j * T - 1: T=16, j=2 gives 31, while
    // T=5, j=3 gives 29. A period or j below 1 gives -1. The check after the loop uses an odd
    // period near the limit, where the product 2^33 - 5 wraps to -5.
    const Row rows[] = {
        {1, 1, 1},  {1, 2, 3},   {1, 3, 5},   {2, 1, 1},        {2, 2, 3},   {2, 10, 19},
        {5, 1, 9},  {5, 3, 29},  {11, 1, 21}, {16, 1, 15},      {16, 2, 31}, {4, 7, 27},
        {0, 1, -1}, {-3, 1, -1}, {2, 0, -1},  {2, int_min, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "T=" << row.period << " j=" << row.j);
        EXPECT_EQ(pell_solution_index(row.period, row.j), row.index);
    }
    // No overflow trap: a product past 32 bits wraps.
    EXPECT_EQ(pell_solution_index(int_max, 2), static_cast<std::int32_t>(4294967292u - 1));
}

TEST(PellSolutionIndex, PicksTheFundamentalSolution) {
    struct Row {
        std::int32_t n;
        Fraction solution;
    };
    const Row rows[] = {
        {2, {3, 2}}, {13, {649, 180}}, {94, {2143295, 221064}}, {61, {1766319049, 226153980}},
        {8, {3, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        // This first expansion serves to learn the period, which then decides how many terms
        // sqrt_terms must supply.
        const contfrac::SqrtExpansion e = contfrac::expand_sqrt(row.n);
        const std::int32_t index = pell_solution_index(e.period, 1);
        const std::vector<std::int32_t> terms = sqrt_terms(row.n, 2 * e.period);
        const Convergents c = compute_convergents(terms, index);
        const auto i = static_cast<std::size_t>(index);
        EXPECT_EQ((Fraction{c.num[i], c.den[i]}), row.solution);
        // h^2 - n k^2 for every index up to the solution: +1 only at the solution itself.
        const Convergents up_to = compute_convergents(terms, 2 * e.period - 1);
        for (std::size_t k = 0; k < static_cast<std::size_t>(up_to.count); ++k) {
            // Below the solution every convergent fits, so h^2 and n k^2 fit in 64 bits.
            const auto h = static_cast<std::uint64_t>(up_to.num[k]);
            const auto d = static_cast<std::uint64_t>(up_to.den[k]);
            // The difference is taken in unsigned arithmetic, so a value of -1 appears as 2^64 - 1
            // and passes as different from 1. Entries from the solution onward are left out
            // because they may have wrapped.
            if (k < i) {
                EXPECT_NE(h * h - static_cast<std::uint64_t>(row.n) * d * d, 1u) << "index " << k;
            }
        }
    }
    // sqrt 2: odd indices give +1, even ones -1.
    const Convergents c = compute_convergents(sqrt_terms(2, 6), 5);
    // For instance index 1 is 3/2 with 9 - 8 = 1, and index 2 is 7/5 with 49 - 50 = -1.
    for (std::size_t k = 0; k <= 5; ++k) {
        const std::int64_t h = c.num[k], d = c.den[k];
        EXPECT_EQ(h * h - 2 * d * d, k % 2 == 1 ? 1 : -1) << "index " << k;
    }
    EXPECT_EQ(fractions(c)[4], (Fraction{41, 29}));
    EXPECT_EQ(fractions(c)[5], (Fraction{99, 70}));
    // sqrt 13: index 4 solves the negative equation only.
    const Convergents t = compute_convergents(sqrt_terms(13, 10), 9);
    EXPECT_EQ(fractions(t)[4], (Fraction{18, 5}));
    // sqrt 8 at index 19, the largest value of the square triangular programs.
    const Convergents s = compute_convergents(sqrt_terms(8, 20), 19);
    EXPECT_EQ(fractions(s)[19], (Fraction{22619537, 7997214}));
}

TEST(ComputeConvergents, PastThirtyTwoBitsHoldsTheValueModulo2To32) {
    for (const std::int32_t n : {61, 94, 97, 2}) {
        SCOPED_TRACE(n);
        const std::vector<std::int32_t> terms = sqrt_terms(n, contfrac::max_capacity - 1);
        const Convergents c =
            compute_convergents(terms, contfrac::max_capacity - 1, contfrac::max_capacity);
        // An assertion rather than an expectation, because the loop below indexes the arrays up to
        // the number of terms.
        ASSERT_EQ(c.count, contfrac::max_capacity);
        const exact::WrappedConvergents r = exact::convergents_modulo_2_32(terms);
        // With positive terms h_0 < h_1 < h_2 < ...: a reduced value below the one before
        // shows that h_i has passed 2^32.
        bool wrapped = false;
        for (std::size_t i = 0; i < terms.size(); ++i) {
            ASSERT_EQ(static_cast<std::uint32_t>(c.num[i]), r.h[i]) << "index " << i;
            ASSERT_EQ(static_cast<std::uint32_t>(c.den[i]), r.k[i]) << "index " << i;
            wrapped = wrapped || (i > 0 && r.h[i] < r.h[i - 1]);
        }
        EXPECT_TRUE(wrapped);
    }
}

// Arguments no caller of the suite passes: nothing is read or written outside the arrays.
TEST(ComputeConvergents, OutOfRangeArgumentsStayWithinTheCapacity) {
    // The rows below hold references to these two vectors, so both must outlive the table.
    const std::vector<std::int32_t> ten(10, 1);
    const std::vector<std::int32_t> many(2000, 1);
    struct Row {
        const char* name;
        const std::vector<std::int32_t>& terms;
        std::int32_t last, capacity, expected_count, expected_capacity;
    };
    const Row rows[] = {
        {"last below 0", ten, -1, 100, 0, 100},
        {"most negative last", ten, int_min, 100, 0, 100},
        {"last beyond the terms", ten, 50, 100, 10, 100},
        {"last at the capacity", many, 100, 100, 100, 100},
        {"largest last", many, int_max, 100, 100, 100},
        {"capacity above the maximum", many, int_max, 5000, 1000, 1000},
        {"capacity 0", ten, 5, 0, 1, 1},
        {"negative capacity", ten, 5, int_min, 1, 1},
    };
    // The capacity is clamped to 1..1000, and the count is the least of last + 1, the number of
    // terms and that capacity, or 0 for a negative last. With last at int_max, the sum last + 1
    // must not be allowed to overflow.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Convergents c = compute_convergents(row.terms, row.last, row.capacity);
        EXPECT_EQ(c.count, row.expected_count);
        EXPECT_EQ(c.capacity, row.expected_capacity);
    }
    // Without terms there is not even a first convergent, so the count is 0 although last asks for
    // index 3.
    const Convergents none = compute_convergents({}, 3);
    EXPECT_EQ(none.count, 0);
}

} // namespace
