#pragma once

// The expression language that names real numbers: numbers (integers, decimals, e-notation,
// all exact), + - * / ^ with the usual precedence (^ right-associative, binding tighter than
// unary minus: -2^2 = -4), parentheses, the constants pi, e, phi, euler, catalan, e^x for
// exp(x), and the functions sqrt cbrt root(x, n) exp log sin cos tan asin acos atan sinh cosh
// tanh gamma zeta.  Spaces are allowed anywhere.  A polynomial also has the variable x.
// Juxtaposition is a product of the precedence of *, where it cannot be read otherwise: 2x^2,
// x(x-1), 2(x+1), 2pi, 2sqrt(2), 1/2x = (1/2)*x.  The text is UTF-8, and reads √ ∛ π × · ⋅ ÷ −
// ² ³ as they are written (see expression_parser.cpp).  cf(b0, a(n), b(n)) is the generalized
// continued fraction b0 + a(1)/(b(1) + a(2)/(b(2) + ...)) of two polynomials in n (or k) with
// rational coefficients, read by the parser of rules (generalized/rule.hpp): cf(1, n^2, 2n+1)
// is 4/pi.
//
// parse_expression builds a tree of plain records; evaluation is a separate pass over it, so
// the same tree is evaluated exactly (over Q and Q(sqrt d)), in balls, or as a polynomial.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "../generalized/rule.hpp"
#include "expansion.hpp"

namespace contfrac {

enum class ExpressionKind {
    number,             // an exact rational
    constant,           // a named constant
    variable,           // x
    negate,             // -first
    add,                // first + second
    subtract,           // first - second
    multiply,           // first * second
    divide,             // first / second
    power,              // first ^ second
    call,               // function(first) or function(first, second)
    continued_fraction, // cf(b0, a, b): the rule rules[rule] of the expression
};

enum class NamedConstant { pi, e, phi, euler, catalan };

enum class MathFunction {
    sqrt,
    cbrt,
    root,
    exp,
    log,
    sin,
    cos,
    tan,
    asin,
    acos,
    atan,
    sinh,
    cosh,
    tanh,
    gamma,
    zeta,
};

// One node; its operands are earlier nodes, by index.
struct ExpressionNode {
    ExpressionKind kind = ExpressionKind::number;
    Fraction number{Integer(0), Integer(1)}; // kind number: in lowest terms, den > 0
    NamedConstant constant = NamedConstant::pi;
    MathFunction function = MathFunction::sqrt;
    std::size_t first = 0;  // the operand of negate and of a call, the left one otherwise
    std::size_t second = 0; // the right operand; root's n
    std::size_t rule = 0;   // kind continued_fraction: its rule in Expression::rules
};

// The nodes in postfix order: every operand precedes the node that uses it and the root is the
// last, so a single loop from the front evaluates the tree without recursion.
struct Expression {
    std::vector<ExpressionNode> nodes;
    std::vector<GeneralizedRule> rules; // of the nodes cf(...), in the order they are read
};

bool operator==(const ExpressionNode& x, const ExpressionNode& y);
bool operator==(const Expression& x, const Expression& y);

// The fault in a text that is not an expression, named with what was expected and where
// (a column from 1): "')' expected at column 12, found end of input".
struct ExpressionError {
    std::string message;
};

enum class Variable { none, x };

// Nesting (parentheses, calls, unary minus, ^ chains) deeper than this is an error, found
// before the stack is in danger.
inline constexpr int max_expression_depth = 200;

// The tree of text; throws ExpressionError.  With Variable::none an x is an error.
Expression parse_expression(std::string_view text, Variable variable = Variable::none);

// The length in bytes of the UTF-8 character at text[i], 0 when the bytes there are none (or
// i is past the end): the text of an expression is UTF-8.
std::size_t utf8_length(std::string_view text, std::size_t i);

// The tree written back in the language, with parentheses only where precedence needs them:
// parse_expression(print_expression(t)) == t.
std::string print_expression(const Expression& expression);

// The names as the language writes them.
std::string_view constant_name(NamedConstant constant);
std::string_view function_name(MathFunction function);

// Every constant and function the language reads, as the parser looks them up; root(x, n)
// alone takes two arguments.
inline constexpr std::array named_constants{NamedConstant::pi, NamedConstant::e, NamedConstant::phi,
                                            NamedConstant::euler, NamedConstant::catalan};
inline constexpr std::array math_functions{
    MathFunction::sqrt, MathFunction::cbrt, MathFunction::root,  MathFunction::exp,
    MathFunction::log,  MathFunction::sin,  MathFunction::cos,   MathFunction::tan,
    MathFunction::asin, MathFunction::acos, MathFunction::atan,  MathFunction::sinh,
    MathFunction::cosh, MathFunction::tanh, MathFunction::gamma, MathFunction::zeta};
inline constexpr int function_arguments(MathFunction function) {
    return function == MathFunction::root ? 2 : 1;
}

} // namespace contfrac
