// The names of the expression language, its printer and the equality of its trees.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/expression.hpp"

namespace contfrac {

// Turns a parsed expression, held as a flat vector of nodes, back into text, and compares two such
// vectors. A node refers to its operands by their index in the vector, so operands must stand
// before the node that uses them, and the root is the last node. The printer relies on that order
// to build its text in one forward pass, taking names from the two lookup functions and literals
// from the number helper. Equality relies on it too, comparing indices instead of walking
// subtrees.
std::string_view constant_name(NamedConstant constant) {
    switch (constant) {
    case NamedConstant::pi:
        return "pi";
    case NamedConstant::e:
        return "e";
    case NamedConstant::phi:
        return "phi";
    case NamedConstant::euler:
        return "euler";
    case NamedConstant::catalan:
        return "catalan";
    }
    return "pi";
}

std::string_view function_name(MathFunction function) {
    // Indexed by the enumerator's value, so the order here must follow that of MathFunction; at()
    // throws std::out_of_range for a value past the end.
    static constexpr std::array<std::string_view, 16> names{
        "sqrt", "cbrt", "root", "exp",  "log",  "sin",  "cos",   "tan",
        "asin", "acos", "atan", "sinh", "cosh", "tanh", "gamma", "zeta"};
    return names.at(static_cast<std::size_t>(function));
}

// Operands are compared as indices, which means something only when the nodes before them match as
// well, as they do in the comparison of whole expressions. Fields that the kind does not use are
// ignored.
bool operator==(const ExpressionNode& x, const ExpressionNode& y) {
    if (x.kind != y.kind) return false;
    switch (x.kind) {
    case ExpressionKind::number:
        // Compares the parts without reducing them, so 1/2 and 2/4 differ.
        return x.number.num == y.number.num && x.number.den == y.number.den;
    case ExpressionKind::constant:
        return x.constant == y.constant;
    case ExpressionKind::variable:
        return true;
    case ExpressionKind::negate:
        return x.first == y.first;
    case ExpressionKind::call:
        return x.function == y.function && x.first == y.first &&
               (x.function != MathFunction::root || x.second == y.second);
    default:
        return x.first == y.first && x.second == y.second;
    }
}

// The layout counts: x+1 stored as x, 1, add(0,1) differs from the same sum stored as 1, x,
// add(1,0).
bool operator==(const Expression& x, const Expression& y) {
    return x.nodes == y.nodes;
}

namespace {

// A number as a literal: num/den has den = 2^i 5^j, so num 10^k / den with k = max(i, j) is an
// integer, written with the exponent e-k.
std::string number_text(const Fraction& x) {
    if (x.den == 1) return x.num.get_str();
    Integer rest = x.den;
    const mp_bitcnt_t twos = mpz_scan1(rest.get_mpz_t(), 0);
    mpz_fdiv_q_2exp(rest.get_mpz_t(), rest.get_mpz_t(), twos);
    const Integer five = 5;
    // Divides out the fives and returns their number. What is left in rest is not looked at, so
    // the form of den is a precondition.
    const mp_bitcnt_t fives = mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), five.get_mpz_t());
    const mp_bitcnt_t k = std::max(twos, fives);
    Integer scaled = x.num;
    // Supplies the factors den lacks to reach 10^k. For 3/40, twos = 3, fives = 1 and k = 3, so 3
    // is multiplied by 2^0 and 5^2, giving 75e-3.
    mpz_mul_2exp(scaled.get_mpz_t(), scaled.get_mpz_t(), k - twos);
    Integer power;
    mpz_ui_pow_ui(power.get_mpz_t(), 5, k - fives);
    scaled *= power;
    return scaled.get_str() + "e-" + std::to_string(k);
}

} // namespace

std::string print_expression(const Expression& expression) {
    // Each node's text in parentheses, from the operands up: no precedence to get wrong.
    std::vector<std::string> text(expression.nodes.size());
    // Ascending order is needed: an operand's text must be complete before it is copied into its
    // parent's. The nodes x, 2, power(0,1), negate(2) end as (-(x^2)).
    for (std::size_t i = 0; i < expression.nodes.size(); ++i) {
        const ExpressionNode& n = expression.nodes[i];
        std::string& t = text[i];
        switch (n.kind) {
        case ExpressionKind::number:
            t = number_text(n.number);
            break;
        case ExpressionKind::constant:
            t = constant_name(n.constant);
            break;
        case ExpressionKind::variable:
            t = "x";
            break;
        case ExpressionKind::negate:
            t = "(-" + text[n.first] + ")";
            break;
        case ExpressionKind::add:
            t = "(" + text[n.first] + "+" + text[n.second] + ")";
            break;
        case ExpressionKind::subtract:
            t = "(" + text[n.first] + "-" + text[n.second] + ")";
            break;
        case ExpressionKind::multiply:
            t = "(" + text[n.first] + "*" + text[n.second] + ")";
            break;
        case ExpressionKind::divide:
            t = "(" + text[n.first] + "/" + text[n.second] + ")";
            break;
        case ExpressionKind::power:
            t = "(" + text[n.first] + "^" + text[n.second] + ")";
            break;
        case ExpressionKind::call:
            t = std::string(function_name(n.function)) + "(" + text[n.first];
            if (n.function == MathFunction::root) t += "," + text[n.second];
            t += ")";
            break;
        }
    }
    // The last text is the root's; an expression without nodes prints as an empty string.
    return text.empty() ? std::string() : text.back();
}

} // namespace contfrac
