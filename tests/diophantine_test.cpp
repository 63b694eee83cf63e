// Quadratic equations in two integer unknowns: the solver against brute force in the box
// |x|, |y| <= 10^4 on thousands of seeded random equations of each shape, the members of each
// family checked in the equation, and the equation's reader.

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/diophantine/diophantine.hpp"

namespace {

using contfrac::DiophantineAnswer;
using contfrac::Integer;
using contfrac::Point;
using contfrac::QuadraticEquation;

__extension__ using Wide = __int128;
using Pair = std::pair<long, long>;

constexpr long box = 10'000;

Integer value(const QuadraticEquation& q, const Point& p) {
    return q.a * p.x * p.x + q.b * p.x * p.y + q.c * p.y * p.y + q.d * p.x + q.e * p.y + q.f;
}

long word(const Integer& v) {
    return v.get_si();
}

// floor(sqrt(n)) for 0 <= n < 2^100, exactly.
Wide isqrt(Wide n) {
    auto r = static_cast<Wide>(std::sqrt(static_cast<long double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// For each x of the box, c y^2 + (b x + e) y + (a x^2 + d x + f) = 0 solved for y exactly.
std::set<Pair> brute_force(const QuadraticEquation& q) {
    const Wide a = word(q.a), b = word(q.b), c = word(q.c), d = word(q.d), e = word(q.e),
               f = word(q.f);
    std::set<Pair> out;
    auto add = [&](Wide x, Wide y) {
        if (y >= -box && y <= box) out.insert({static_cast<long>(x), static_cast<long>(y)});
    };
    for (Wide x = -box; x <= box; ++x) {
        const Wide B = b * x + e, C = a * x * x + d * x + f;
        if (c == 0) {
            if (B != 0) {
                if (C % B == 0) add(x, -C / B);
            } else if (C == 0) {
                for (Wide y = -box; y <= box; ++y)
                    add(x, y);
            }
            continue;
        }
        const Wide disc = B * B - 4 * c * C;
        if (disc < 0) continue;
        const Wide s = isqrt(disc);
        if (s * s != disc) continue;
        for (const Wide top : {-B + s, -B - s})
            if (top % (2 * c) == 0) add(x, top / (2 * c));
    }
    return out;
}

std::string shown(const QuadraticEquation& q) {
    return contfrac::equation_text(q);
}

// The answer in the box is exactly the brute force's; every point listed and every family's
// members near its start solve the equation.
void expect_agrees(const QuadraticEquation& q) {
    DiophantineAnswer a;
    std::vector<Point> found;
    try {
        a = contfrac::solve_diophantine(q);
        found = contfrac::solutions_within(a, box);
    } catch (const contfrac::OutOfReach& e) {
        ADD_FAILURE() << shown(q) << ": out of reach: " << e.what;
        return;
    }
    std::set<Pair> got;
    for (const Point& p : found)
        got.insert({word(p.x), word(p.y)});
    const std::set<Pair> expected = brute_force(q);
    if (got != expected) {
        std::string missing, extra;
        for (const Pair& p : expected)
            if (got.count(p) == 0 && missing.size() < 200)
                missing += " (" + std::to_string(p.first) + ", " + std::to_string(p.second) + ")";
        for (const Pair& p : got)
            if (expected.count(p) == 0 && extra.size() < 200)
                extra += " (" + std::to_string(p.first) + ", " + std::to_string(p.second) + ")";
        ADD_FAILURE() << shown(q) << " (" << contfrac::case_name(a.conic) << "): missing" << missing
                      << "; not solutions" << extra;
        return;
    }
    EXPECT_EQ(found.size(), got.size()) << shown(q) << ": a solution listed twice";
    for (const Point& p : a.points)
        EXPECT_EQ(value(q, p), 0) << shown(q) << ": listed " << p.x << ", " << p.y;
    for (const auto& f : a.families)
        for (const Point& p : contfrac::members_around(f, 3))
            EXPECT_EQ(value(q, p), 0) << shown(q) << ": family member " << p.x << ", " << p.y;
    for (const auto& f : a.recurrences) {
        const std::vector<Point> members = contfrac::members_around(f, 3);
        for (const Point& p : members)
            EXPECT_EQ(value(q, p), 0) << shown(q) << ": orbit member " << p.x << ", " << p.y;
        EXPECT_TRUE(members[3] == f.start);
    }
}

QuadraticEquation random_equation(std::mt19937_64& random, long limit) {
    std::uniform_int_distribution<long> c(-limit, limit);
    return {c(random), c(random), c(random), c(random), c(random), c(random)};
}

// Uniform coefficients in -30..30: mostly ellipses and hyperbolas.
TEST(Diophantine, AgreesWithBruteForceOnRandomEquations) {
    std::mt19937_64 random(34);
    for (int i = 0; i < 2000; ++i)
        expect_agrees(random_equation(random, 30));
}

// The rarer shapes made on purpose: k (alpha x + beta y)^2 + d x + e y + f (parabolas), a
// product of two linear forms plus a constant (D a square), and a, b, c with one or two of
// them 0.
TEST(Diophantine, AgreesWithBruteForceOnEachShape) {
    std::mt19937_64 random(1034);
    std::uniform_int_distribution<long> small(-6, 6), big(-30, 30);
    for (int i = 0; i < 600; ++i) {
        const long k = small(random), alpha = small(random), beta = small(random);
        expect_agrees({k * alpha * alpha, 2 * k * alpha * beta, k * beta * beta, big(random),
                       big(random), big(random)});
        const long p1 = small(random), q1 = small(random), r1 = small(random), p2 = small(random),
                   q2 = small(random), r2 = small(random);
        expect_agrees({p1 * p2, p1 * q2 + q1 * p2, q1 * q2, p1 * r2 + r1 * p2, q1 * r2 + r1 * q2,
                       r1 * r2 - small(random)});
        QuadraticEquation q = random_equation(random, 30);
        if (i % 3 == 0) q.a = 0;
        if (i % 3 == 1) q.c = 0;
        if (i % 2 == 0) q.b = 0;
        expect_agrees(q);
    }
}

} // namespace
