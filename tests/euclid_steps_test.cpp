/*
 * Runs Euclid's algorithm on a table of fractions, by floor and by truncation, and holds the steps
 * it reports against values found separately. The steps are collected first, then compared one by
 * one with the quotients from the term functions and the convergents built from those quotients.
 * GMP's own gcd settles where the last step must end.
 */
#include "engine/reals/euclid_steps.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"
#include "engine/reals/expansion.hpp"

namespace {

using contfrac::EuclidStep;
using contfrac::Integer;

// Each division holds and chains into the next, its remainder in range, the quotients are
// the expansion's terms, the last divisor is the gcd and the convergents those of the terms.
void check_steps(const Integer& num, const Integer& den, bool truncate) {
    std::vector<EuclidStep> steps;
    contfrac::for_each_euclid_step(num, den, truncate,
                                   [&](const EuclidStep& s) { steps.push_back(s); });
    const std::vector<Integer> terms =
        truncate ? contfrac::truncated_terms(num, den) : contfrac::rational_terms(num, den);
    // A fatal assertion: it returns here on a mismatch, so the loop below can't index terms past
    // its end.
    ASSERT_EQ(steps.size(), terms.size());
    std::vector<Integer> p, q;
    contfrac::for_each_convergent(terms, [&](const Integer& h, const Integer& k) {
        p.push_back(h);
        q.push_back(k);
    });
    // A negative denominator passes its sign to the numerator, so 355/-113 must start as -355
    // divided by 113.
    const Integer sign = sgn(den) < 0 ? -1 : 1;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        const EuclidStep& s = steps[k];
        EXPECT_EQ(s.k, k);
        EXPECT_EQ(s.a, terms[k]);
        EXPECT_EQ(s.dividend, s.a * s.divisor + s.remainder);
        EXPECT_EQ(s.dividend, k == 0 ? Integer(sign * num) : steps[k - 1].divisor);
        EXPECT_EQ(s.divisor, k == 0 ? Integer(abs(den)) : steps[k - 1].remainder);
        // Absolute values, since truncation can leave a negative remainder that becomes the next
        // divisor: -355 = -3 * 113 - 16, then 113 = -7 * -16 + 1.
        EXPECT_LT(abs(s.remainder), abs(s.divisor));
        // A truncated remainder is zero or has the dividend's sign; a floored one is never
        // negative, as in -355 = -4 * 113 + 97.
        if (truncate)
            EXPECT_GE(sgn(s.remainder) * sgn(s.dividend), 0);
        else
            EXPECT_GE(sgn(s.remainder), 0);
        EXPECT_EQ(s.p, p[k]);
        EXPECT_EQ(s.q, q[k]);
    }
    Integer gcd;
    mpz_gcd(gcd.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    EXPECT_EQ(steps.back().remainder, 0);
    // The last divisor may be negative too: -6/4 truncated gives -6 = -1 * 4 - 2, then 4 = -2 * -2
    // + 0, ending on -2 for a gcd of 2.
    EXPECT_EQ(abs(steps.back().divisor), gcd);
}

TEST(EuclidSteps, DivideDownToTheGcdByFloorAndByTruncation) {
    // Fibonacci's neighbours take the most steps for their size, every quotient 1.
    Integer f = 1, g = 1;
    for (int i = 0; i < 400; ++i) {
        f += g;
        // Keeps f the smaller of the pair: 1, 1 becomes 1, 2, then 2, 3.
        std::swap(f, g);
    }
    const Integer big("123456789012345678901234567890123456789012345678901234567890");
    const std::vector<std::pair<Integer, Integer>> fractions = {{355, 113},
                                                                {-355, 113},
                                                                {355, -113},
                                                                {7, 1},
                                                                {-7, 1},
                                                                {0, 5},
                                                                {6, 4},
                                                                {-6, 4},
                                                                {1, 7},
                                                                {-1, 7},
                                                                {113, 355},
                                                                {g, f},
                                                                {-g, f},
                                                                {big, big * 3 + 7},
                                                                {big * 12, big * 8}};
    for (const auto& [num, den] : fractions) {
        for (const bool truncate : {false, true}) {
            SCOPED_TRACE(num.get_str() + "/" + den.get_str() + (truncate ? " truncated" : ""));
            check_steps(num, den, truncate);
        }
    }
}

} // namespace
