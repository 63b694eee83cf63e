// Quadratic equations in two integer unknowns: the solver against brute force in the box
// |x|, |y| <= 10^4 on thousands of seeded random equations of each shape, the members of each
// family checked in the equation, and the equation's reader.

#include <algorithm>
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

namespace {

// The (U, V) of U^2 + k V^2 = n by a scan of V.
std::vector<Point> norm_form_scan(long k, long n) {
    std::vector<Point> out;
    for (long v = 0; k * v * v <= n; ++v) {
        const long rest = n - k * v * v;
        const auto u = static_cast<long>(isqrt(rest));
        if (u * u != rest) continue;
        for (const long su : {1L, -1L})
            for (const long sv : {1L, -1L})
                out.push_back({Integer(su * u), Integer(sv * v)});
    }
    std::sort(out.begin(), out.end(), contfrac::listed_before);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

// Cornacchia over the squares dividing n, against a scan: every k and n of a range, n with
// square factors and none, prime and composite, k = 1 with its swapped pairs.
TEST(Diophantine, NormFormSolutionsAgreeWithAScan) {
    for (long k = 1; k <= 15; ++k)
        for (long n = 0; n <= 1200; ++n) {
            const std::vector<Point> got = contfrac::norm_form_solutions(Integer(k), Integer(n));
            const std::vector<Point> expected = norm_form_scan(k, n);
            if (!(got == expected)) {
                ADD_FAILURE() << "U^2 + " << k << " V^2 = " << n << ": " << got.size()
                              << " solutions, the scan finds " << expected.size();
                return;
            }
        }
}

// Ellipses with more values of y than are scanned, in the brute force's box: Cornacchia's
// answer is every solution there.  Forms of many points, shifted off the origin (n the
// product of primes that split: 256 points on x^2 + y^2 = n), and random ones.
TEST(Diophantine, LargeEllipsesByCornacchiaAgreeWithBruteForce) {
    struct Form {
        long a, b, c, n;
    };
    const Form forms[] = {{1, 0, 1, 5L * 13 * 17 * 29 * 37 * 41},
                          {1, 0, 2, 3L * 11 * 17 * 19 * 41 * 43},
                          {1, 1, 1, 7L * 7 * 13 * 19 * 31 * 37},
                          {2, 2, 3, 5L * 11 * 13 * 19 * 29 * 31}};
    std::vector<QuadraticEquation> equations;
    for (const Form& f : forms)
        for (const Pair& shift : {Pair{0, 0}, Pair{1, -2}, Pair{-7, 3}}) {
            // a (x + u)^2 + b (x + u)(y + v) + c (y + v)^2 = n.
            const long u = shift.first, v = shift.second;
            equations.push_back({Integer(f.a), Integer(f.b), Integer(f.c),
                                 Integer(2 * f.a * u + f.b * v), Integer(f.b * u + 2 * f.c * v),
                                 Integer(f.a * u * u + f.b * u * v + f.c * v * v - f.n)});
        }
    std::mt19937_64 random(4096);
    std::uniform_int_distribution<long> leading(1, 3), cross(-2, 2), linear(-40, 40),
        constant(12'000'000, 24'000'000);
    while (equations.size() < 40) {
        const long a = leading(random), c = leading(random), b = cross(random);
        if (b * b < 4 * a * c)
            equations.push_back({Integer(a), Integer(b), Integer(c), Integer(linear(random)),
                                 Integer(linear(random)), Integer(-constant(random))});
    }
    std::size_t solved = 0, points = 0;
    for (const QuadraticEquation& q : equations) {
        const DiophantineAnswer answer = contfrac::solve_diophantine(q, true);
        bool by_cornacchia = false;
        for (const std::string& line : answer.steps)
            by_cornacchia = by_cornacchia || line.find("Cornacchia") != std::string::npos;
        EXPECT_TRUE(by_cornacchia) << shown(q) << ": scanned";
        solved += by_cornacchia ? 1 : 0;
        points += answer.points.size();
        expect_agrees(q);
    }
    EXPECT_EQ(solved, equations.size());
    EXPECT_GE(points, 1000U) << "too few points to tell";
}

// Past any box: x^2 + y^2 = 5^40 13^10 has 4 * 41 * 11 solutions (Jacobi's two-squares
// count), and x^2 + 3y^2 = 2 * 5^60 none, as x^2 + 3y^2 = 2 (mod 3) has none.
TEST(Diophantine, HugeEllipsesByCornacchia) {
    Integer n, m;
    mpz_ui_pow_ui(n.get_mpz_t(), 5, 40);
    Integer t;
    mpz_ui_pow_ui(t.get_mpz_t(), 13, 10);
    n *= t;
    const QuadraticEquation circle{Integer(1), Integer(0), Integer(1), Integer(0), Integer(0), -n};
    const DiophantineAnswer a = contfrac::solve_diophantine(circle);
    EXPECT_EQ(a.points.size(), 4U * 41 * 11);
    for (const Point& p : a.points)
        EXPECT_EQ(value(circle, p), 0);
    mpz_ui_pow_ui(m.get_mpz_t(), 5, 60);
    const QuadraticEquation none{Integer(1), Integer(0), Integer(3),
                                 Integer(0), Integer(0), Integer(-2 * m)};
    EXPECT_TRUE(contfrac::solve_diophantine(none).points.empty());
}
