#include "engine/pell/pell.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"
#include "engine/integers/integer.hpp"

namespace {

using contfrac::Integer;
using contfrac::PellAnswer;
using contfrac::PellSolution;

Integer power(unsigned long base, unsigned long e) {
    Integer r;
    mpz_ui_pow_ui(r.get_mpz_t(), base, e);
    return r;
}

Integer norm(const PellSolution& s, const Integer& n) {
    return s.x * s.x - n * s.y * s.y;
}

void expect_same(const PellAnswer& got, const PellAnswer& expected) {
    EXPECT_EQ(got.root, expected.root);
    EXPECT_EQ(got.period, expected.period);
    EXPECT_EQ(got.plus.x, expected.plus.x);
    EXPECT_EQ(got.plus.y, expected.plus.y);
    ASSERT_EQ(got.minus.has_value(), expected.minus.has_value());
    if (got.minus) {
        EXPECT_EQ(got.minus->x, expected.minus->x);
        EXPECT_EQ(got.minus->y, expected.minus->y);
    }
}

// Both equations in big integers, the period and, where the values fit 31 bits, the solution
// against the 32-bit core; the smallest y against a search where y is small.
TEST(SolvePell, EveryRadicandUpToTenThousand) {
    for (std::int32_t n = 0; n <= 10000; ++n) {
        SCOPED_TRACE(n);
        const Integer big_n = n;
        const PellAnswer answer = contfrac::solve_pell(big_n);
        contfrac::SqrtExpansion e = contfrac::expand_sqrt(n, contfrac::max_capacity);
        if (contfrac::is_perfect_square(n)) {
            EXPECT_EQ(answer.period, 0U);
            EXPECT_EQ(answer.plus.x, 0);
            EXPECT_EQ(answer.plus.y, 0);
            EXPECT_FALSE(answer.minus);
            continue;
        }
        ASSERT_EQ(answer.period, static_cast<std::uint64_t>(e.period));
        ASSERT_EQ(norm(answer.plus, big_n), 1);
        ASSERT_GT(answer.plus.y, 0);
        ASSERT_EQ(answer.minus.has_value(), answer.period % 2 == 1);
        if (answer.minus) {
            ASSERT_EQ(norm(*answer.minus, big_n), -1);
            ASSERT_GT(answer.minus->y, 0);
        }
        if (answer.plus.x < (1U << 31)) {
            const std::int32_t index = contfrac::pell_solution_index(e.period, 1);
            contfrac::extend_terms(e, index);
            const contfrac::Convergents c = contfrac::compute_convergents(
                std::span(e.terms.data(), static_cast<std::size_t>(e.count)), index,
                contfrac::max_capacity);
            const auto at = static_cast<std::size_t>(index);
            EXPECT_EQ(answer.plus.x, c.num[at]);
            EXPECT_EQ(answer.plus.y, c.den[at]);
        }
        if (answer.plus.y < 3000) {
            const unsigned long smallest = answer.plus.y.get_ui();
            for (unsigned long y = 1; y < smallest; ++y) {
                const Integer square = big_n * y * y + 1;
                ASSERT_FALSE(mpz_perfect_square_p(square.get_mpz_t())) << y;
            }
        }
    }
}

// The centre of the period and the balanced product against the whole period's recurrence.
TEST(SolvePell, CentreOfThePeriodMatchesTheFullRecurrence) {
    std::vector<Integer> rows;
    for (long n = 0; n <= 1200; ++n)
        rows.emplace_back(n);
    for (const Integer& base : {power(2, 32), power(2, 62), power(2, 64), power(2, 126),
                                power(2, 128), power(2, 254), power(10, 40)})
        for (const long d : {-32L, -2L, -1L, 1L, 2L, 8L, 32L})
            rows.push_back(base + d);
    // Periods of 1406 to 2840 terms around 2^32.
    for (const long d : {-400L, -392L, -26L, -15L, -13L})
        rows.push_back(power(2, 32) + d);
    for (const Integer& n : rows) {
        SCOPED_TRACE(n.get_str());
        expect_same(contfrac::solve_pell(n), contfrac::solve_pell_reference(n));
    }
}

// On several threads the terms go out in blocks, multiplied apart and merged in order: with
// blocks of a few terms every row crosses many of them, ends in a part block or on a
// boundary, and takes terms past 64 bits (near 2^254) inside a block.
TEST(SolvePell, BlocksOnSeveralThreadsMatchTheFullRecurrence) {
    std::vector<Integer> rows;
    for (long n = 2; n <= 400; ++n)
        rows.emplace_back(n);
    for (const long d : {-400L, -26L, -15L, -13L, 1L, 2L})
        rows.push_back(power(2, 32) + d);
    for (const long d : {-32L, -1L, 1L, 8L})
        rows.push_back(power(2, 254) + d);
    for (const Integer& n : rows) {
        SCOPED_TRACE(n.get_str());
        const PellAnswer expected = contfrac::solve_pell_reference(n);
        const std::size_t digits = expected.plus.x.get_str().size();
        for (const std::size_t block_terms : {1U, 3U, 16U, 64U}) {
            SCOPED_TRACE(block_terms);
            contfrac::Work work;
            work.threads = 4;
            work.block_terms = block_terms;
            // Told x's digits from the blocks in floating point, give or take one when x is
            // small (the 1 of x = 2 u^2 + 1, the Q of 2 p^2 -+ Q); once at most.
            std::vector<std::size_t> told;
            work.on_digits = [&told](std::size_t d) { told.push_back(d); };
            expect_same(contfrac::solve_pell(n, work), expected);
            ASSERT_LE(told.size(), 1U);
            if (told.empty()) continue;
            EXPECT_LE(told[0], digits + 1);
            EXPECT_GE(told[0] + 1, digits);
            if (digits > 4) {
                EXPECT_EQ(told[0], digits);
            }
        }
    }
}

TEST(SolvePell, KnownAnswers) {
    struct Row {
        Integer n;
        std::uint64_t period;
        PellSolution plus;
        std::optional<PellSolution> minus;
    };
    std::vector<Row> rows = {
        {991,
         60,
         {Integer("379516400906811930638014896080"), Integer("12055735790331359447442538767")},
         {}},
        {61, 11, {1766319049, 226153980}, PellSolution{29718, 3805}},
        {0, 0, {0, 0}, {}},
        {1, 0, {0, 0}, {}},
        {4, 0, {0, 0}, {}},
        {power(10, 40), 0, {0, 0}, {}},
    };
    // m^2 + 1: period 1, (2 m^2 + 1, 2 m) and (m, 1); m^2 - 1: period 2, (m, 1).
    for (const Integer& m : {Integer(7), power(2, 32), Integer(power(2, 64) - 1), power(10, 30)}) {
        rows.push_back({m * m + 1, 1, {2 * m * m + 1, 2 * m}, PellSolution{m, 1}});
        rows.push_back({m * m - 1, 2, {m, 1}, {}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n.get_str());
        const PellAnswer answer = contfrac::solve_pell(row.n);
        EXPECT_EQ(answer.period, row.period);
        EXPECT_EQ(answer.plus.x, row.plus.x);
        EXPECT_EQ(answer.plus.y, row.plus.y);
        ASSERT_EQ(answer.minus.has_value(), row.minus.has_value());
        if (row.minus) {
            EXPECT_EQ(answer.minus->x, row.minus->x);
            EXPECT_EQ(answer.minus->y, row.minus->y);
        }
    }
}

// 10000000001011: period 4 880 654, x of about 2.5 million digits; the products are large
// enough to be shared among threads, which must not change the answer.
TEST(SolvePell, LongPeriodOnOneThreadAndOnSeveral) {
    const Integer n = 10000000001011;
    std::uint64_t reported = 0;
    contfrac::Work work;
    work.progress = [&](std::uint64_t terms) { reported = terms; };
    const PellAnswer one = contfrac::solve_pell(n, work);
    work.threads = 4;
    std::size_t told = 0;
    work.on_digits = [&told](std::size_t digits) { told = digits; };
    const PellAnswer four = contfrac::solve_pell(n, work);
    EXPECT_EQ(told, one.plus.x.get_str().size());
    EXPECT_EQ(one.period, 4880654U);
    EXPECT_EQ(reported, 2U << 20); // the half period, 2 440 327 terms
    EXPECT_FALSE(one.minus);
    EXPECT_EQ(norm(one.plus, n), 1);
    EXPECT_EQ(mpz_sizeinbase(one.plus.x.get_mpz_t(), 10) / 100000, 25U);
    EXPECT_EQ(four.plus.x, one.plus.x);
    EXPECT_EQ(four.plus.y, one.plus.y);
}

TEST(NextPellSolution, FollowsThePowersOfTheFundamentalUnit) {
    // x + y sqrt 2: 3 + 2 sqrt 2, then 17 + 12 sqrt 2, 99 + 70 sqrt 2.
    const PellSolution first{3, 2};
    const PellSolution second = contfrac::next_pell_solution(first, first, 2);
    const PellSolution third = contfrac::next_pell_solution(first, second, 2);
    EXPECT_EQ(second.x, 17);
    EXPECT_EQ(second.y, 12);
    EXPECT_EQ(third.x, 99);
    EXPECT_EQ(third.y, 70);
}

} // namespace
