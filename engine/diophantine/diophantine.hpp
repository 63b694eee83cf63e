#pragma once

// Every integer solution of a x^2 + b xy + c y^2 + d x + e y + f = 0, by the discriminant
// D = b^2 - 4ac: D < 0 an ellipse, finitely many; D = 0 a parabola, finitely many or
// polynomial families; D > 0 not a square a hyperbola, reduced to X^2 - D Y^2 = N and solved
// by the classes of pell/, each class giving families by a recurrence from a power of the
// unit; D > 0 a square (or a = b = c = 0) a pair of lines or one line, degenerate.
//
// The folder diophantine/ holds these equations: the reader of their text and the solver.  It
// uses integers/ and pell/ alone.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../integers/integer.hpp"
#include "equation.hpp"

namespace contfrac {

enum class ConicCase { elliptic, parabolic, hyperbolic, degenerate };

// "elliptic", "parabolic", "hyperbolic", "degenerate".
const char* case_name(ConicCase c);

struct Point {
    Integer x, y;
};

bool operator==(const Point& p, const Point& q);

// The order of listing: by max(|x|, |y|), then x, then y.
bool listed_before(const Point& p, const Point& q);

// x = x[0] + x[1] t + x[2] t^2, y = y[0] + y[1] t + y[2] t^2 for every integer t, each
// solution once.  Of degree 1 for a line.
struct PolynomialFamily {
    std::array<Integer, 3> x, y;
};

Point member(const PolynomialFamily& f, const Integer& t);

// (x, y) -> (p x + q y + k, r x + s y + l), of determinant p s - q r = 1.
struct AffineMap {
    Integer p, q, k, r, s, l;
};

Point apply(const AffineMap& m, const Point& v);

// The members T^t(start), t an integer, of a hyperbola's family; backward is T^-1.  start is
// the member listed first (the smallest).  From (X, Y) = (U, V) of X^2 - D Y^2 = N, the
// class's fundamental solution times the unit's power shown.
struct RecurrenceFamily {
    Point start;
    AffineMap forward, backward;
    std::size_t pell_class = 0; // which of the classes of X^2 - D Y^2 = N, from 0
    int sign = 1;               // start is sign (X_c + Y_c sqrt D) e^power in (U, V)
    std::int64_t power = 0;
    // (x, y) -> (U, V) = (D y + g, 2a x + b y + d) of the reduced equation, in the unknowns as
    // given; radicand is D.  Not unimodular: for bounding the orbit in a box.
    AffineMap reduced;
    Integer radicand;
};

struct DiophantineAnswer {
    QuadraticEquation equation;
    ConicCase conic = ConicCase::elliptic;
    Integer discriminant;                      // b^2 - 4ac
    bool every_pair = false;                   // 0 = 0
    std::vector<Point> points;                 // the finite solutions, in listing order
    std::vector<PolynomialFamily> families;    // parabolas and lines
    std::vector<RecurrenceFamily> recurrences; // hyperbolas
    std::optional<Point> crossing;             // where two lines of solutions meet, if integral
    std::string factored;                      // a degenerate one's factored or linear form
    std::vector<std::string> steps;            // the working, when asked
};

// Past the work allowed: a number that could not be factored, or a range too long to scan.
// Named, so that the answer says it rather than claim there is no solution.
struct OutOfReach {
    std::string what;
};

DiophantineAnswer solve_diophantine(const QuadraticEquation& q, bool steps = false);

// "3x - 2y + 5", the linear form p x + q y + r ("0" when it is nothing), and
// "(x, y) -> (..., ...)", an affine map, as the working writes them.
std::string linear_text(const Integer& p, const Integer& q, const Integer& r);
std::string map_text(const AffineMap& m);

// Every (U, V) with U^2 + k V^2 = n, k >= 1, n >= 0, in listing order: by Cornacchia's
// algorithm over the squares dividing n, n factored by FLINT (OutOfReach past the work
// allowed), never by a scan.
std::vector<Point> norm_form_solutions(const Integer& k, const Integer& n);

// Every solution with |x| <= bound and |y| <= bound, in listing order.
std::vector<Point> solutions_within(const DiophantineAnswer& a, const Integer& bound);

// The members T^t(start), t = -count .. count, of a family in the order of t.
std::vector<Point> members_around(const RecurrenceFamily& f, std::uint64_t count);
std::vector<Point> members_around(const PolynomialFamily& f, std::uint64_t count);

} // namespace contfrac
