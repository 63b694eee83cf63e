/*
 * Checks the detailed walk through the expansion of sqrt(n) against two other routines, one that
 * yields the period's terms and one that builds convergents. A single helper compares every step,
 * and the test runs it over small radicands, squares included, and some large ones.
 */
#include "engine/pell/sqrt_steps.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/reals/expansion.hpp"

namespace {

using contfrac::Integer;
using contfrac::SqrtStep;

// Each step against the terms of the fast expansion and their convergents, and P_k, Q_k
// against the convergents through p_{k-1}^2 - n q_{k-1}^2 = (-1)^k Q_k and
// p_{k-1} p_{k-2} - n q_{k-1} q_{k-2} = (-1)^(k-1) P_k.
void check_steps(const Integer& n) {
    std::vector<Integer> terms{sqrt(n)};
    const contfrac::QuadraticPeriod period =
        contfrac::for_each_period_term(n, [&](const auto& a) { terms.emplace_back(a); });
    // The two seeds shift the lists, so p_k sits at index k + 2 and the identities hold from k = 0
    // without a special case.
    std::vector<Integer> p{0, 1}, q{1, 0}; // p_{-2}, p_{-1}, ... at k + 2
    contfrac::for_each_convergent(terms, [&](const Integer& h, const Integer& k) {
        p.push_back(h);
        q.push_back(k);
    });
    std::vector<SqrtStep> steps;
    const contfrac::QuadraticPeriod got =
        contfrac::for_each_sqrt_step(n, [&](const SqrtStep& s) { steps.push_back(s); });
    EXPECT_EQ(got.root, period.root);
    EXPECT_EQ(got.period, period.period);
    // One step for a_0 and one for each period term; the indexing below relies on it. A square has
    // period 0 and a single step.
    ASSERT_EQ(steps.size(), period.period + 1);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        const SqrtStep& s = steps[k];
        EXPECT_EQ(s.k, k);
        EXPECT_EQ(s.a, terms[k]);
        EXPECT_EQ(s.p, p[k + 2]);
        EXPECT_EQ(s.q, q[k + 2]);
        EXPECT_EQ(s.norm, p[k + 2] * p[k + 2] - n * q[k + 2] * q[k + 2]);
        // For n = 7, k = 1: p_0 = 2 and q_0 = 1 give 4 - 7 = -3, so Q_1 = 3, and p_0 p_{-1} = 2
        // gives P_1 = 2.
        const int sign = k % 2 == 0 ? 1 : -1;
        EXPECT_EQ(sign * s.q_quotient, p[k + 1] * p[k + 1] - n * q[k + 1] * q[k + 1]);
        EXPECT_EQ(-sign * s.p_quotient, p[k + 1] * p[k] - n * q[k + 1] * q[k]);
    }
}

TEST(SqrtSteps, FollowTheConvergentsOfEveryRadicand) {
    for (long n = 0; n <= 3000; ++n) {
        SCOPED_TRACE(n);
        check_steps(n);
    }
    // Strings carry radicands wider than a long. 2^128 + 1 has a_0 = 2^64 and a_1 = 2^65, so its
    // terms also exceed 64 bits.
    for (const char* n : {"99999999999999999999999999", "1000000000000000000000000000002",
                          "4611686018427387903", "340282366920938463463374607431768211457",
                          "1000000000000000000000000000000000000000000000000000000000000"}) {
        SCOPED_TRACE(n);
        check_steps(Integer(n));
    }
}

} // namespace
