#pragma once

// A quadratic equation in two integer unknowns as people write it,
// "x^2 + 3xy - y^2 + 2x = 7", read into its six integer coefficients.

#include <string>
#include <string_view>

#include "../integers/integer.hpp"

namespace contfrac {

// a x^2 + b x y + c y^2 + d x + e y + f = 0.
struct QuadraticEquation {
    Integer a, b, c, d, e, f;
};

bool operator==(const QuadraticEquation& p, const QuadraticEquation& q);

// Why a text is no such equation, with the column (from 1) of the fault where there is one.
struct EquationError {
    std::string message;
};

// Parentheses nested deeper than this are an error, found before the stack is in danger.
inline constexpr int max_equation_depth = 100;

// Both sides, moved to the left.  Sums, differences and products of integers, x and y,
// parentheses, powers by a whole number (^ or the signs ² ³), division by a nonzero constant;
// a product may be written by juxtaposition (2x, xy, 3(x+1), (x+1)(y-1)); the signs − × · ⋅ ÷
// stand for - * * * /.  Throws EquationError for anything else, for a third variable, a term
// of degree 3 or more, and a coefficient that is not an integer once both sides are gathered.
QuadraticEquation parse_equation(std::string_view text);

// The equation written back: "x^2 + 3xy - y^2 + 2x - 7 = 0"; parse_equation reads it back to
// the same coefficients.
std::string equation_text(const QuadraticEquation& q);

} // namespace contfrac
