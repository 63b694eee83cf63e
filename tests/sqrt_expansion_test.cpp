/*
 * Checks the fixed-capacity record of the expansion of sqrt(n): its terms a_k, the P_k and Q_k of
 * the complete quotients (P_k + sqrt(n))/Q_k, and the period. expand_sqrt fills the record up to
 * the end of the first period or to its capacity, and extend_terms then continues the same record
 * in place. The tests compare both with known rows and with the recurrence's own identities. The
 * last ones pass extreme arguments and damaged records, where count must stop growing.
 */
#include "contfrac/sqrt_expansion.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/exact.hpp"

namespace {

using contfrac::expand_sqrt;
using contfrac::extend_terms;
using contfrac::is_perfect_square;
using contfrac::SqrtExpansion;

// The ends of the 32-bit range serve both as radicands and as absurd capacities or indices.
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// Copies the filled part of a record's array so that it compares with a vector; entries from count
// on are ignored. count must lie between 0 and max_capacity.
std::vector<std::int32_t> held(const std::array<std::int32_t, contfrac::max_capacity>& a,
                               std::int32_t count) {
    return {a.begin(), a.begin() + count};
}

using exact::isqrt;

struct ExpansionRow {
    // terms is a_0 followed by exactly one period, so the expected period is its size less one. p
    // and q are filled together, because the test looks at p alone to decide whether to check
    // both.
    std::int32_t n;
    std::vector<std::int32_t> terms;
    std::vector<std::int32_t> p; // empty where not checked
    std::vector<std::int32_t> q;
};

TEST(ExpandSqrt, FirstPeriodOfKnownRadicands) {
    // For n = 7: P_1 = 2 and Q_1 = 7 - 2^2 = 3, so a_1 = floor((2 + 2)/3) = 1. Then P_2 = 1*3 - 2
    // = 1 and Q_2 = (7 - 1)/3 = 2. The period closes at k = 4, where Q_4 = 1 and a_4 = 4 = 2 a_0.
    const ExpansionRow rows[] = {
        {2, {1, 2}, {0, 1}, {1, 1}},
        {3, {1, 1, 2}, {}, {}},
        {7, {2, 1, 1, 1, 4}, {0, 2, 1, 1, 2}, {1, 3, 2, 3, 1}},
        {13, {3, 1, 1, 1, 1, 6}, {}, {}},
        {19, {4, 2, 1, 3, 1, 2, 8}, {}, {}},
        {61, {7, 1, 4, 3, 1, 2, 2, 1, 3, 4, 1, 14}, {}, {}},
        {94,
         {9, 1, 2, 3, 1, 1, 5, 1, 8, 1, 5, 1, 1, 3, 2, 1, 18},
         {0, 9, 4, 8, 7, 2, 8, 7, 8, 8, 7, 8, 2, 7, 8, 4, 9},
         {1, 13, 6, 5, 9, 10, 3, 15, 2, 15, 3, 10, 9, 5, 6, 13, 1}},
        {99, {9, 1, 18}, {}, {}},
    };
    for (const ExpansionRow& row : rows) {
        SCOPED_TRACE(row.n);
        const SqrtExpansion e = expand_sqrt(row.n);
        const auto period = static_cast<std::int32_t>(row.terms.size()) - 1;
        EXPECT_EQ(e.n, row.n);
        EXPECT_EQ(e.root, row.terms[0]);
        EXPECT_EQ(e.period, period);
        EXPECT_EQ(e.count, period + 1);
        EXPECT_EQ(e.capacity, contfrac::default_capacity);
        EXPECT_EQ(held(e.terms, e.count), row.terms);
        if (!row.p.empty()) {
            EXPECT_EQ(held(e.p, e.count), row.p);
            EXPECT_EQ(held(e.q, e.count), row.q);
        }
    }
}

TEST(ExpandSqrt, PerfectSquaresStopAfterTheRoot) {
    // 46340 is the largest root whose square, 2147395600, fits in 32 bits; 46341^2 = 2147488281
    // would overflow the product r * r.
    const std::int32_t roots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000, 46340};
    for (const std::int32_t r : roots) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(is_perfect_square(r * r));
        const SqrtExpansion e = expand_sqrt(r * r);
        EXPECT_EQ(e.root, r);
        EXPECT_EQ(e.terms[0], r);
        EXPECT_EQ(e.period, 0);
        EXPECT_EQ(e.count, 1);
    }
}

// Compares the square test and the record's root with an independent integer root, over small
// values, the neighbours of large squares and both ends of the type.
TEST(IsPerfectSquare, AgreesWithIntegerRootAndWithTheRecord) {
    std::vector<std::int32_t> ns;
    for (std::int32_t n = -3; n <= 20000; ++n)
        ns.push_back(n);
    // Neighbours of the squares near the top, where a rounded root could slip by one.
    for (std::int64_t m = 46330; m <= 46341; ++m)
        for (std::int64_t d = -2; d <= 2; ++d)
            if (m * m + d <= int_max) ns.push_back(static_cast<std::int32_t>(m * m + d));
    ns.push_back(int_max);
    ns.push_back(int_min);
    for (const std::int32_t n : ns) {
        SCOPED_TRACE(n);
        // The sign test comes first, so isqrt is not called with a negative number.
        const bool square = n >= 0 && isqrt(n) * isqrt(n) == n;
        EXPECT_EQ(is_perfect_square(n), square);
        // Only the root matters here, so a capacity of 2 keeps each expansion short.
        const SqrtExpansion e = expand_sqrt(n, 2);
        EXPECT_EQ(e.root, n >= 0 ? isqrt(n) : 0);
        // The product is formed in 64 bits: a root one too large near the top, 46341, would
        // overflow 32 bits instead of showing up as a mismatch.
        EXPECT_EQ(static_cast<std::int64_t>(e.root) * e.root == n, square);
    }
}

TEST(ExtendTerms, SqrtEightRepeatsOneFour) {
    SqrtExpansion e = expand_sqrt(8);
    // The argument is the last index wanted, not a count, so 20 leaves 21 terms.
    extend_terms(e, 20);
    EXPECT_EQ(e.period, 2);
    ASSERT_EQ(e.count, 21);
    EXPECT_EQ(e.terms[0], 2);
    EXPECT_EQ(e.p[0], 0);
    EXPECT_EQ(e.q[0], 1);
    for (std::size_t k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        const bool odd = k % 2 == 1;
        EXPECT_EQ(e.terms[k], odd ? 1 : 4);
        EXPECT_EQ(e.p[k], 2);
        EXPECT_EQ(e.q[k], odd ? 4 : 1);
    }
}

TEST(ExtendTerms, EveryNonSquareUpTo99IsExactAndPeriodic) {
    for (std::int32_t n = 2; n <= 99; ++n) {
        if (isqrt(n) * isqrt(n) == n) continue;
        SCOPED_TRACE(n);
        SqrtExpansion e = expand_sqrt(n, contfrac::max_capacity);
        const std::int32_t t = e.period;
        ASSERT_GE(t, 1);
        ASSERT_LE(t, 16);
        // At the end of a period the complete quotient is a_0 + sqrt(n), that is P_t = a_0 and Q_t
        // = 1, which makes the term 2 a_0.
        EXPECT_EQ(e.q[static_cast<std::size_t>(t)], 1);
        EXPECT_EQ(e.p[static_cast<std::size_t>(t)], e.root);
        extend_terms(e, contfrac::max_capacity - 1);
        ASSERT_EQ(e.count, contfrac::max_capacity);
        EXPECT_EQ(e.period, t);
        for (std::int32_t k = 1; k < e.count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            // The integer form of the term: floor((a_0 + P_k) / Q_k).
            ASSERT_GE(e.q[i], 1);
            // a_0 can stand for sqrt(n) because P_k and Q_k are integers and Q_k is positive: for
            // n = 7, k = 1 both (2 + 2)/3 and (2.645 + 2)/3 have floor 1. The check on Q_k above
            // also keeps this from dividing by zero.
            ASSERT_EQ(e.terms[i], (e.root + e.p[i]) / e.q[i]) << "k=" << k;
            ASSERT_LE(e.terms[i], 18);
            // The term 2 a_0 occurs at multiples of t and nowhere else, so t is the shortest
            // period and not a multiple of it.
            ASSERT_EQ(e.terms[i] == 2 * e.root, k % t == 0) << "k=" << k;
            if (k + t < e.count) {
                const std::size_t j = i + static_cast<std::size_t>(t);
                ASSERT_EQ(e.terms[j], e.terms[i]);
                ASSERT_EQ(e.p[j], e.p[i]);
                ASSERT_EQ(e.q[j], e.q[i]);
            }
        }
    }
}

TEST(ExtendTerms, BelowCountChangesNothingAndStepsEqualOneCall) {
    // sqrt(94) starts with 17 terms, a_0 and a period of 16. Asking for index 10 or 5 is therefore
    // a request below count, and only the call with 20 adds terms.
    SqrtExpansion stepwise = expand_sqrt(94);
    extend_terms(stepwise, 10);
    extend_terms(stepwise, 20);
    extend_terms(stepwise, 5);
    SqrtExpansion at_once = expand_sqrt(94);
    extend_terms(at_once, 20);
    ASSERT_EQ(stepwise.count, 21);
    ASSERT_EQ(at_once.count, 21);
    EXPECT_EQ(held(stepwise.terms, 21), held(at_once.terms, 21));
    EXPECT_EQ(held(stepwise.p, 21), held(at_once.p, 21));
    EXPECT_EQ(held(stepwise.q, 21), held(at_once.q, 21));
    EXPECT_EQ(stepwise.period, 16);
}

// Arguments no caller of the suite passes: the record stays within its arrays.
TEST(ExpandSqrt, OutOfRangeArgumentsStayWithinTheCapacity) {
    struct Row {
        std::int32_t n;
        std::int32_t capacity;
        std::int32_t expected_capacity;
        std::int32_t expected_count;
        std::int32_t expected_period;
    };
    // Capacities are clamped to 1..1000. A period is recorded only when it fits whole: 94 needs 1
    // + 16 entries, so capacity 16 leaves period 0 and 17 finds it. Negative radicands keep the
    // single term 0.
    const Row rows[] = {
        {-1, 100, 100, 1, 0},
        {int_min, 100, 100, 1, 0},
        {0, 100, 100, 1, 0},
        {2, 0, 1, 1, 0},
        {2, -7, 1, 1, 0},
        {2, int_min, 1, 1, 0},
        {2, 1, 1, 1, 0},
        {2, 2, 2, 2, 1},
        {94, 16, 16, 16, 0},
        {94, 17, 17, 17, 16},
        {2, 5000, 1000, 2, 1},
        {int_max, int_max, 1000, 1000, 0},
        {int_max, 100, 100, 100, 0},
        {46340 * 46340 - 1, 100, 100, 3, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "n=" << row.n << " capacity=" << row.capacity);
        SqrtExpansion e = expand_sqrt(row.n, row.capacity);
        EXPECT_EQ(e.capacity, row.expected_capacity);
        EXPECT_EQ(e.count, row.expected_count);
        EXPECT_EQ(e.period, row.expected_period);
        EXPECT_EQ(e.terms[0], e.root);
        // The calls run on one record, so each continues from the state the previous one left; 999
        // is the last index of a full array.
        for (const std::int32_t last : {-1, 0, 5, 998, 999, 1000, int_max}) {
            extend_terms(e, last);
            EXPECT_LE(e.count, e.capacity);
        }
        // After the request for int_max, an expansion that has a period to repeat must be full. A
        // count of 1 remains for a square, a negative radicand or a capacity of 1.
        if (e.count >= 2) {
            EXPECT_EQ(e.count, e.capacity);
        }
    }
}

TEST(ExtendTerms, CorruptedRecordNeverLeavesItsArrays) {
    SqrtExpansion e = expand_sqrt(7);
    // With a_4 = 0 the product in Q_5 vanishes whatever P_5 is, so Q_5 takes the zero planted in
    // Q_3. No sixth term can be formed and count stays 5.
    e.terms[4] = 0;
    e.q[3] = 0; // Q_5 = Q_3 + a_4 (P_4 - P_5) = 0: x_5 has no value
    extend_terms(e, 50);
    EXPECT_EQ(e.count, 5);

    SqrtExpansion huge = expand_sqrt(7);
    // Both fields now claim more than the 1000 entries the arrays hold. The unchanged count shows
    // that nothing was appended, even though the claimed capacity leaves room.
    huge.capacity = int_max;
    huge.count = 1500;
    extend_terms(huge, int_max);
    EXPECT_EQ(huge.count, 1500);

    SqrtExpansion nan = expand_sqrt(7);
    // The integers of this record are intact, but a NaN root has no floor to take a term from, so
    // the extension must stop at the five terms already held.
    nan.sqrt_n = std::numeric_limits<long double>::quiet_NaN();
    extend_terms(nan, 50);
    EXPECT_EQ(nan.count, 5);
}

} // namespace
