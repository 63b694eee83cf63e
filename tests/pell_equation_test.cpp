#include "engine/pell/pell_equation.hpp"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"

namespace {

using contfrac::Integer;
using contfrac::PellEquationAnswer;
using contfrac::PellSolution;

std::vector<std::pair<Integer, Integer>> pairs(const std::vector<PellSolution>& solutions) {
    std::vector<std::pair<Integer, Integer>> out;
    out.reserve(solutions.size());
    for (const PellSolution& s : solutions)
        out.emplace_back(s.x, s.y);
    return out;
}

// Every class of x^2 - N y^2 = K for non-square N <= 200 and 0 < |K| <= 30 against SymPy's
// diop_DN, stored by tests/fixtures/pell_equation_sympy.py.
TEST(PellEquation, AgreesWithSympyOnEverySmallEquation) {
    std::ifstream in(std::string(CONTFRAC_FIXTURE_DIR) + "/pell_equation_sympy.txt");
    ASSERT_TRUE(in);
    std::string line;
    std::size_t rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string n, k, x, y;
        fields >> n >> k;
        std::vector<std::pair<Integer, Integer>> expected;
        while (fields >> x >> y)
            expected.emplace_back(Integer(x), Integer(y));
        SCOPED_TRACE(line);
        EXPECT_EQ(pairs(contfrac::solve_pell_equation(Integer(n), Integer(k)).fundamental),
                  expected);
        ++rows;
    }
    EXPECT_GT(rows, 0U);
}

// Against a search of every z, for moduli with repeated primes, 2^e and a sharing factors
// with m.
TEST(PellEquation, SquareRootsModuloMatchASearch) {
    for (long m = 1; m <= 300; ++m)
        for (const long a : {0L, 1L, 2L, 3L, 4L, 7L, 8L, 9L, 12L, 16L, 61L, 72L, 144L, 1000L}) {
            SCOPED_TRACE(std::to_string(a) + " mod " + std::to_string(m));
            std::vector<Integer> expected;
            for (long z = 0; z < m; ++z)
                if ((z * z - a) % m == 0) expected.emplace_back(z);
            EXPECT_EQ(contfrac::square_roots_modulo(a, m), expected);
        }
}

// The smallest positive solutions against a search over y, merged across classes; K past
// 4096 takes the word expansion whose roots are not tabled.
TEST(PellEquation, PositiveSolutionsMatchASearch) {
    const long y_limit = 200000;
    for (const long n : {2L, 3L, 5L, 6L, 7L, 8L, 10L, 11L, 12L, 14L, 15L, 17L, 19L, 24L}) {
        for (const long k : {-14L, -7L, -4L, -2L, -1L, 1L, 2L, 4L, 8L, 9L, 12L, 25L, 36L, 5023L,
                             9997L, 8072L, -7951L, 10007L, -24576L}) {
            SCOPED_TRACE(std::to_string(n) + " " + std::to_string(k));
            std::vector<std::pair<Integer, Integer>> expected;
            for (long y = 1; y <= y_limit; ++y) {
                // n y^2 + k < 2^41: the root by double, corrected by one either way.
                const long square = n * y * y + k;
                if (square <= 0) continue;
                auto x = static_cast<long>(std::sqrt(static_cast<double>(square)));
                while (x * x > square)
                    --x;
                while ((x + 1) * (x + 1) <= square)
                    ++x;
                if (x * x == square) expected.emplace_back(x, y);
            }
            const PellEquationAnswer answer = contfrac::solve_pell_equation(n, k);
            std::vector<std::pair<Integer, Integer>> got;
            contfrac::for_each_positive_solution(answer, n, 1000, [&](const PellSolution& s) {
                if (s.y <= y_limit) got.emplace_back(s.x, s.y);
            });
            EXPECT_EQ(got, expected);
        }
    }
}

// (x, y) and (u, v) of the same norm k are in one class when (x + y sqrt n) / (u + v sqrt n)
// = (x u - n y v + (y u - x v) sqrt n) / k is integral.
bool same_class(const PellSolution& a, const PellSolution& b, const Integer& n, const Integer& k) {
    const Integer x = a.x * b.x - n * a.y * b.y, y = a.y * b.x - a.x * b.y;
    return x % k == 0 && y % k == 0;
}

// Big radicands and big K: a solution made up front is in
// one listed class, and every listed member is a solution with x, y > 0 whose step down by
// the unit leaves the positive quadrant.
TEST(PellEquation, FindsTheClassOfAKnownSolutionAtAnySize) {
    struct Row {
        const char* n;
        const char* x;
        const char* y;
    };
    // 7 p^2 with p = nextprime(2^40): roots mod p^2 past a word; nextprime(2^64)^2; n past
    // the machine words; nextprime(2^70)^2 - 61, with seven prime factors; (r + 1)^2 - n for
    // n = 10^6 + 3, whose other classes are found a long way into the expansion; K = p =
    // nextprime(2^64) dividing n = p (p - 1), with (p, 1).
    const Row rows[] = {
        {"2", "3298534883373", "1099511627791"},
        {"13", "18446744073709551629", "0"},
        {"1000000000000000000000000000002", "1000000000000005", "1"},
        {"61", "1180591620717411303449", "1"},
        {"94", "1000000000000000000000000000057", "3"},
        {"1000003", "1001", "1"},
        {"340282366920938463924543209274507002012", "18446744073709551629", "1"},
    };
    for (const Row& row : rows) {
        const Integer n{row.n};
        const PellSolution known{Integer(row.x), Integer(row.y)};
        const Integer k = known.x * known.x - n * known.y * known.y;
        SCOPED_TRACE(std::string(row.n) + " " + k.get_str());
        const PellEquationAnswer answer = contfrac::solve_pell_equation(n, k);
        ASSERT_FALSE(answer.fundamental.empty());
        bool found = false;
        for (const PellSolution& s : answer.fundamental) {
            EXPECT_EQ(s.x * s.x - n * s.y * s.y, k);
            EXPECT_GT(s.x, 0);
            EXPECT_GT(s.y, 0);
            const Integer down_x = s.x * answer.unit.x - n * s.y * answer.unit.y;
            const Integer down_y = s.y * answer.unit.x - s.x * answer.unit.y;
            EXPECT_TRUE(down_x <= 0 || down_y <= 0);
            found = found || same_class(s, known, n, k);
        }
        EXPECT_TRUE(found);
    }
}

// p = nextprime(2^64), K = 7 p^2.  With N = 3 p, p exactly divides N, so no root exists modulo
// p^2 and only f = p is left (SymPy's diop_DN finds no solution either); with N = 2 p^2 every
// multiple of p is a root modulo p^2, far too many to list.
TEST(PellEquation, SquarePrimeFactorsPastAWord) {
    const Integer p{"18446744073709551629"};
    const Integer k = 7 * p * p;
    EXPECT_TRUE(contfrac::solve_pell_equation(3 * p, k).fundamental.empty());
    EXPECT_THROW(contfrac::solve_pell_equation(2 * p * p, k), contfrac::TooManyRoots);
}

} // namespace
