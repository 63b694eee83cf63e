/*
 * Holds exact arithmetic on values (p + b sqrt d) / q, and their continued fractions, to answers
 * reached by other routes. Canonical forms and field identities come first, since the later tests
 * build their inputs through the same quadratic_value. A grid of small values then compares floor
 * and sign with floating point, and leading terms with those shared by two rationals that enclose
 * the value. The last test compares stored pre-periods and periods with periodic_terms, then
 * unrolls them to check the term-by-term expansion against the same data.
 */
#include "engine/reals/quadratic_irrational.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/reals/expansion.hpp"
#include "tests/terms.hpp"

namespace {

using contfrac::Integer;
using contfrac::quadratic_value;
using contfrac::QuadraticIrrational;
using test_terms::Terms;
using test_terms::terms_of;

// Gathers the terms handed to the callback. The result is shorter than count when the expansion
// ends first, as it does for a rational.
Terms leading(const QuadraticIrrational& x, std::uint64_t count) {
    Terms terms;
    contfrac::for_each_leading_term(x, count, [&](const Integer& a) { terms.push_back(a); });
    return terms;
}

// The terms shared by both ends of [lower, upper], from floor division: x = (p + b sqrt r) / q
// enclosed by two rationals 2^-bits apart, from the integer square root alone.
Terms bracket_terms(long p, long b, long r, long q, unsigned bits) {
    Integer scale = 1;
    scale <<= bits;
    Integer s;
    // b goes under the root, so s = floor(|b| sqrt r 2^bits) is off by less than one unit;
    // multiplying a rounded sqrt r by b afterwards would multiply the error too.
    const Integer radicand = Integer(b) * b * r * scale * scale;
    mpz_sqrt(s.get_mpz_t(), radicand.get_mpz_t());
    const bool exact = s * s == radicand;
    // For b < 0 the root is subtracted, so the lower end needs s rounded up. With b = -1, r = 2
    // and bits = 0, s = 1 and -1.41 lies between -2 and -1: low is p - 2 and high p - 1. An exact
    // root makes both ends equal.
    Integer low = p * scale + (b >= 0 ? s : (exact ? Integer(-s) : Integer(-s - 1)));
    Integer high = low + (exact ? 0 : 1);
    Integer den = q * scale;
    // Negating numerator and denominator keeps each fraction but reverses the order of the
    // numerators, hence the swap: low / den stays the lower end over a positive denominator.
    if (den < 0) {
        den = -den;
        low = -low;
        high = -high;
        std::swap(low, high);
    }
    Terms lower = contfrac::rational_terms(low, den);
    const Terms upper = contfrac::rational_terms(high, den);
    if (lower == upper) return lower; // a rational
    Terms common;
    // Every number between the ends starts with the terms they share, because taking a floor keeps
    // order at each step. The last term of each end is left out. 3/8 = [0; 2, 1, 2] and 2/5 = [0;
    // 2, 2] give 0 2.
    for (std::size_t i = 0; i + 1 < lower.size() && i + 1 < upper.size(); ++i) {
        if (lower[i] != upper[i]) break;
        common.push_back(lower[i]);
    }
    return common;
}

// Canonical forms: square parts moved out, signs on top, common factors removed.
TEST(QuadraticIrrational, CanonicalForm) {
    // p, b, r, q describe the input (p + b sqrt r) / q; cp, cb, cd, cq the form expected for it.
    struct Row {
        long p, b, r, q;
        long cp, cb, cd, cq;
    };
    // (5 + 10 sqrt 12) / 15 is (5 + 20 sqrt 3) / 15 once the 4 leaves the root, then (1 + 4 sqrt
    // 3) / 3. A rational ends with b = 0 and d = 1 whatever its radicand was: (3 + sqrt 4) / 5
    // becomes 1, 0, 1, 1.
    const Row rows[] = {
        {0, 1, 8, 1, 0, 2, 2, 1},     {2, 2, 2, 4, 1, 1, 2, 2},    {3, 1, 4, 5, 1, 0, 1, 1},
        {1, 1, 5, -2, -1, -1, 5, 2},  {0, 3, 0, 7, 0, 0, 1, 1},    {6, 0, 13, 9, 2, 0, 1, 3},
        {0, 1, 72, 3, 0, 2, 2, 1},    {5, 10, 12, 15, 1, 4, 3, 3}, {0, 1, 1, 1, 1, 0, 1, 1},
        {-4, 2, 50, -6, 2, -5, 2, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.p) + " " + std::to_string(row.b) + " " +
                     std::to_string(row.r) + " " + std::to_string(row.q));
        EXPECT_EQ(quadratic_value(row.p, row.b, row.r, row.q),
                  (QuadraticIrrational{row.cp, row.cb, row.cd, row.cq}));
    }
    // 10^20 + 1 = 73 137 1676321 5964848081: squarefree.  (2^64 + 1)^2 * 3 is not.
    const Integer big = Integer("100000000000000000001");
    EXPECT_EQ(quadratic_value(0, 1, big, 1), (QuadraticIrrational{0, 1, big, 1}));
    // f is 2^64 + 1, so the square factor moved out of the root is itself wider than 64 bits.
    const Integer f = Integer("18446744073709551617");
    EXPECT_EQ(quadratic_value(0, 1, f * f * 3, 1), (QuadraticIrrational{0, f, 3, 1}));
}

// The field operations against identities that hold in any field.
TEST(QuadraticIrrational, FieldOperations) {
    const QuadraticIrrational root2 = quadratic_value(0, 1, 2, 1);
    const QuadraticIrrational root8 = quadratic_value(0, 1, 8, 1);
    const QuadraticIrrational root3 = quadratic_value(0, 1, 3, 1);
    const QuadraticIrrational phi = quadratic_value(1, 1, 5, 2);
    const QuadraticIrrational one{1, 0, 1, 1};
    // sqrt 8 is 2 sqrt 2, so both operands lie in the field of sqrt 2 and the product is the
    // rational 4.
    EXPECT_EQ(*contfrac::multiply(root2, root8), (QuadraticIrrational{4, 0, 1, 1}));
    EXPECT_EQ(*contfrac::subtract(*contfrac::multiply(phi, phi), phi), one);
    EXPECT_EQ(*contfrac::multiply(*contfrac::divide(one, phi), phi), one);
    EXPECT_EQ(*contfrac::divide(one, *contfrac::add(one, root2)), quadratic_value(-1, 1, 2, 1));
    // An empty result means that the operands lie in different fields. sqrt 2 sqrt 3 = sqrt 6
    // would fit the form by itself, yet multiply refuses it just as add refuses the sum.
    EXPECT_FALSE(contfrac::add(root2, root3));
    EXPECT_FALSE(contfrac::multiply(root2, root3));
    EXPECT_EQ(contfrac::power(root2, 2), (QuadraticIrrational{2, 0, 1, 1}));
    EXPECT_EQ(contfrac::power(phi, -1), quadratic_value(-1, 1, 5, 2));
    // phi^10 = (L_10 + F_10 sqrt 5) / 2 = (123 + 55 sqrt 5) / 2.
    EXPECT_EQ(contfrac::power(phi, 10), quadratic_value(123, 55, 5, 2));
}

// Sign, floor and the leading terms over a grid of small values, against floating point for
// the floor and against two enclosing rationals for the terms.
TEST(QuadraticIrrational, GridAgainstBrackets) {
    // The grid has 11830 values. b = 0 and the radicands 0, 1, 4 and 9 bring in rationals,
    // integers and zero; negative q exercises the sign rules.
    for (long p = -6; p <= 6; ++p)
        for (long b = -3; b <= 3; ++b)
            for (long r = 0; r <= 12; ++r)
                for (long q = -5; q <= 5; ++q) {
                    if (q == 0) continue;
                    SCOPED_TRACE(std::to_string(p) + " " + std::to_string(b) + " sqrt " +
                                 std::to_string(r) + " / " + std::to_string(q));
                    const QuadraticIrrational x = quadratic_value(p, b, r, q);
                    const long double v =
                        (static_cast<long double>(p) +
                         static_cast<long double>(b) * std::sqrt(static_cast<long double>(r))) /
                        static_cast<long double>(q);
                    // Floating point is enough here: where the value is an integer, the root, the
                    // sum and the quotient are all exact, so floor does not land one too low and
                    // zero compares equal to 0.
                    ASSERT_EQ(contfrac::floor_value(x), static_cast<long>(std::floor(v)));
                    ASSERT_EQ(contfrac::sign(x), v > 0 ? 1 : (v < 0 ? -1 : 0));
                    const Terms expected = bracket_terms(p, b, r, q, 300);
                    const Terms got = leading(x, 30);
                    // The next line takes as many terms from expected as leading returned, at most
                    // 30, so an irrational's bracket must hold at least that many.
                    ASSERT_GE(expected.size(), contfrac::is_rational(x) ? 1U : 30U);
                    ASSERT_EQ(got, Terms(expected.begin(),
                                         expected.begin() + static_cast<long>(got.size())));
                }
}

// Pre-periods and periods, from SymPy's continued_fraction_periodic and published values; the
// leading terms repeat them.
TEST(QuadraticIrrational, Periods) {
    struct Row {
        long p, b, r, q;
        Terms preperiod, period;
    };
    // The second field of terms starts where the expansion first repeats. (-5 + sqrt 17) / 4 =
    // -0.219 has floor -1; the remainder 0.781 then gives 1, 3, 1 and comes back to 0.781.
    const Row rows[] = {
        {0, 1, 7, 1, terms_of({2}), terms_of({1, 1, 1, 4})},
        {1, 2, 3, 5, terms_of({0, 1}), terms_of({8, 3, 34, 3})},
        {-5, 1, 17, 4, terms_of({-1}), terms_of({1, 3, 1})},
        {1, 1, 5, 2, {}, terms_of({1})},
        {-1, 1, 2, 1, terms_of({0}), terms_of({2})},
        {3, -1, 2, 7, terms_of({0, 4}), terms_of({2})},
        {1, 2, 5, 2, terms_of({2}), terms_of({1, 2, 1, 3})},
        {7, -3, 13, -11, terms_of({0}),
         terms_of({2, 1, 7, 2, 13, 1, 1, 8, 3, 2, 1, 1, 1, 1, 1, 1})},
        {1, 4, 3, 5, terms_of({1}), terms_of({1, 1, 2, 2, 2, 1, 1, 2, 5, 2})},
        {0, 1, 99, 1, terms_of({9}), terms_of({1, 18})},
        {3, 0, 1, 7, terms_of({0, 2, 3}), {}},
        // Reduced with Q = P + floor(sqrt D), the edge of the reduced forms: purely periodic.
        {1, 1, 7, 3, {}, terms_of({1, 4, 1, 1})},
        {1, 1, 3, 2, {}, terms_of({1, 2})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.p) + " " + std::to_string(row.b) + " sqrt " +
                     std::to_string(row.r) + " / " + std::to_string(row.q));
        const QuadraticIrrational x = quadratic_value(row.p, row.b, row.r, row.q);
        const contfrac::PeriodicTerms got = contfrac::periodic_terms(x);
        EXPECT_EQ(got.preperiod, row.preperiod);
        EXPECT_EQ(got.period, row.period);
        Terms repeated = row.preperiod;
        for (int k = 0; k < 3 && !row.period.empty(); ++k)
            repeated.insert(repeated.end(), row.period.begin(), row.period.end());
        // A rational is asked for five terms more than it has, so the expansion must stop by
        // itself; a periodic value is asked for exactly its pre-period and three periods.
        EXPECT_EQ(leading(x, repeated.size() + (row.period.empty() ? 5 : 0)), repeated);
    }
    // A long period: SymPy gives 2924 terms summing to 366726 for (-100 + sqrt 1000003) / 999.
    const contfrac::PeriodicTerms t =
        contfrac::periodic_terms(quadratic_value(-100, 1, 1000003, 999));
    EXPECT_EQ(t.preperiod, terms_of({0}));
    ASSERT_EQ(t.period.size(), 2924U);
    // The count and the sum together check the long period without a stored list of its terms.
    Integer sum = 0;
    for (const Integer& a : t.period)
        sum += a;
    EXPECT_EQ(sum, 366726);
    // sqrt(10^20 + 1) = [10^10; (2 10^10)].
    const contfrac::PeriodicTerms big =
        contfrac::periodic_terms(quadratic_value(0, 1, Integer("100000000000000000001"), 1));
    EXPECT_EQ(big.preperiod, Terms{Integer("10000000000")});
    EXPECT_EQ(big.period, Terms{Integer("20000000000")});
}

} // namespace
