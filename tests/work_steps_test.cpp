// The steps that long work on real numbers reports: each try of a ball before it is computed,
// at twice the precision of the try before, then the taking of its terms; the isolation of a
// polynomial's roots and each root.  A report changes no term.

#include "engine/reals/work_steps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expansions/best_approximation.hpp"
#include "engine/reals/polynomial_roots.hpp"
#include "engine/reals/real_value.hpp"

namespace {

using contfrac::Integer;
using contfrac::StepKind;
using contfrac::WorkStep;
using Terms = std::vector<Integer>;

struct Recorded {
    std::vector<WorkStep> steps;
    contfrac::StepReport report() {
        return [this](const WorkStep& step) { steps.push_back(step); };
    }
};

// Every try is numbered from 1 and, after the first, at more bits than the one before and at
// most twice as many (a cap may stop the doubling); the terms of a ball are taken at its own
// bits and try.
void expect_sane_tries(const std::vector<WorkStep>& steps) {
    const WorkStep* ball = nullptr;
    for (const WorkStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "try " << step.attempt << " at " << step.bits);
        if (step.kind == StepKind::ball) {
            EXPECT_GT(step.bits, 0U);
            if (step.attempt != 1) {
                ASSERT_NE(ball, nullptr);
                EXPECT_EQ(step.attempt, ball->attempt + 1);
                EXPECT_GT(step.bits, ball->bits);
                EXPECT_LE(step.bits, 2 * ball->bits);
            }
            ball = &step;
        } else if (step.kind == StepKind::ball_terms) {
            ASSERT_NE(ball, nullptr);
            EXPECT_EQ(step.bits, ball->bits);
            EXPECT_EQ(step.attempt, ball->attempt);
        } else {
            ball = nullptr; // a new root starts its own tries
        }
    }
}

// From a start far too low the precision doubles until the ball holds every term asked: the
// tries are 64, 128, ... bits, the last one wide enough, each ball followed by its terms.
TEST(WorkSteps, EachTryOfABallIsReportedBeforeItRuns) {
    struct Row {
        const char* text;
        std::size_t count;
    };
    for (const Row& row : {Row{"log(2)", 300}, Row{"exp(1)+sqrt(2)", 300}, Row{"pi", 300}}) {
        SCOPED_TRACE(row.text);
        const contfrac::Expression expression = contfrac::parse_expression(row.text);
        Terms plain, reported;
        contfrac::for_each_certified_term(expression, row.count,
                                          [&](const Integer& a) { plain.push_back(a); });
        Recorded recorded;
        const std::size_t n = contfrac::for_each_certified_term(
            expression, row.count, [&](const Integer& a) { reported.push_back(a); }, 64,
            recorded.report());
        EXPECT_EQ(n, row.count);
        EXPECT_EQ(reported, plain);
        const std::vector<WorkStep>& steps = recorded.steps;
        ASSERT_GE(steps.size(), 4U);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].kind, i % 2 == 0 ? StepKind::ball : StepKind::ball_terms);
            EXPECT_EQ(steps[i].attempt, i / 2 + 1);
            EXPECT_EQ(steps[i].bits, std::uint64_t{64} << (i / 2));
        }
        // About 3.4 bits a term: the last try has them, the one before had not.
        EXPECT_GE(steps.back().bits, 3 * row.count);
        EXPECT_LT(steps.back().bits / 2, 4 * row.count);
        expect_sane_tries(steps);
    }
}

TEST(WorkSteps, TheConstantsReportTheirTries) {
    for (const contfrac::Constant constant :
         {contfrac::Constant::pi, contfrac::Constant::e, contfrac::Constant::phi}) {
        SCOPED_TRACE(static_cast<int>(constant));
        Terms reported;
        Recorded recorded;
        contfrac::for_each_constant_term(
            constant, 2000, [&](const Integer& a) { reported.push_back(a); }, 100,
            recorded.report());
        EXPECT_EQ(reported, contfrac::constant_terms(constant, 2000));
        ASSERT_GE(recorded.steps.size(), 2U);
        EXPECT_EQ(recorded.steps.front().bits, 100U);
        EXPECT_EQ(recorded.steps.back().kind, StepKind::ball_terms);
        expect_sane_tries(recorded.steps);
    }
}

// A value that never becomes certain reports every try up to the cap, the last one included.
TEST(WorkSteps, AnUncertainValueReportsTriesUpToTheCap) {
    Recorded recorded;
    const std::size_t n = contfrac::for_each_certified_term(
        contfrac::parse_expression("sin(pi)"), 10, [](const Integer&) {}, 0, recorded.report());
    EXPECT_EQ(n, 0U);
    ASSERT_GE(recorded.steps.size(), 2U);
    EXPECT_EQ(recorded.steps.back().kind, StepKind::ball_terms);
    EXPECT_GE(recorded.steps.back().bits, 4096U);
    expect_sane_tries(recorded.steps);
}

// The isolation first, then each root in increasing order with the number of roots, the
// irrational ones refined by balls; a rational root needs none.
TEST(WorkSteps, RootsAreReportedOneByOne) {
    // (x^2 - 2)(x - 3) = x^3 - 3x^2 - 2x + 6.
    const std::vector<contfrac::Fraction> f{{6, 1}, {-2, 1}, {-3, 1}, {1, 1}};
    Recorded recorded;
    const std::vector<Terms> reported = contfrac::real_root_terms(f, 200, recorded.report());
    EXPECT_EQ(reported, contfrac::real_root_terms(f, 200));
    const std::vector<WorkStep>& steps = recorded.steps;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().kind, StepKind::isolation);
    std::vector<std::uint64_t> roots;
    std::size_t balls_of_root[4] = {};
    for (const WorkStep& step : steps) {
        if (step.kind == StepKind::root) {
            EXPECT_EQ(step.total, 3U);
            roots.push_back(step.count);
        } else if (step.kind == StepKind::ball) {
            ASSERT_FALSE(roots.empty());
            ++balls_of_root[roots.back()];
        }
    }
    EXPECT_EQ(roots, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_GE(balls_of_root[1], 1U); // -sqrt(2)
    EXPECT_GE(balls_of_root[2], 1U); // sqrt(2)
    EXPECT_EQ(balls_of_root[3], 0U); // 3
    expect_sane_tries(steps);
}

// Each enclosure of x, first at the bits a bound of D needs, then narrowed where the terms or a
// comparison ask; an exact rational has none.
TEST(WorkSteps, BestApproximationsReportTheirEnclosures) {
    struct Row {
        const char* text;
        const char* max_den;
        bool all;
    };
    const Row rows[] = {
        {"pi", "1000000000000000000000000000000", false},
        {"log(2)", "1000000000000000000000000000000", false},
        {"sqrt(2)+sqrt(3)", "100000000000000000000", true},
        {"pi", "100000", true},
        // The terms of the first enclosure of sqrt(2) stop short of 10^12.
        {"sqrt(2)", "1000000000000", false},
        {"sqrt(2)", "1000000000000", true},
    };
    bool narrowed = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const contfrac::RealNumber x =
            contfrac::expression_number(contfrac::parse_expression(row.text));
        const Integer max_den(row.max_den);
        Recorded recorded;
        if (row.all) {
            std::vector<std::string> plain, reported;
            const auto into = [](std::vector<std::string>& list) {
                return [&list](const contfrac::Approximation& a) {
                    list.push_back(a.value.num.get_str() + "/" + a.value.den.get_str() + " " +
                                   a.error);
                };
            };
            contfrac::for_each_best_approximation(x, max_den, into(plain), true);
            contfrac::for_each_best_approximation(x, max_den, into(reported), true,
                                                  recorded.report());
            EXPECT_EQ(reported, plain);
        } else {
            const contfrac::Approximation plain = contfrac::best_approximation(x, max_den, true);
            const contfrac::Approximation reported =
                contfrac::best_approximation(x, max_den, true, recorded.report());
            EXPECT_EQ(reported.value.num, plain.value.num);
            EXPECT_EQ(reported.value.den, plain.value.den);
            EXPECT_EQ(reported.error, plain.error);
        }
        const std::vector<WorkStep>& steps = recorded.steps;
        ASSERT_GE(steps.size(), 2U);
        EXPECT_EQ(steps[0].kind, StepKind::ball);
        EXPECT_EQ(steps[0].attempt, 1U);
        // 2 log2(D) + 64 bits: the interval of x must be narrower than 1 / D^2.
        EXPECT_EQ(steps[0].bits, 2 * mpz_sizeinbase(max_den.get_mpz_t(), 2) + 64);
        EXPECT_EQ(steps[1].kind, StepKind::ball_terms);
        expect_sane_tries(steps);
        narrowed = narrowed || steps.back().attempt > 1;
    }
    EXPECT_TRUE(narrowed);
    Recorded exact;
    contfrac::best_approximation(contfrac::exact_number({Integer(355), Integer(113)}), 100, true,
                                 exact.report());
    EXPECT_TRUE(exact.steps.empty());
}

} // namespace
