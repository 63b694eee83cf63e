// The names of the expression language, its printer and the equality of its trees.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/reals/expression.hpp"

namespace contfrac {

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
    static constexpr std::array<std::string_view, 16> names{
        "sqrt", "cbrt", "root", "exp",  "log",  "sin",  "cos",   "tan",
        "asin", "acos", "atan", "sinh", "cosh", "tanh", "gamma", "zeta"};
    return names.at(static_cast<std::size_t>(function));
}

bool operator==(const ExpressionNode& x, const ExpressionNode& y) {
    if (x.kind != y.kind) return false;
    switch (x.kind) {
    case ExpressionKind::number:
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
    case ExpressionKind::continued_fraction:
        return x.rule == y.rule;
    default:
        return x.first == y.first && x.second == y.second;
    }
}

bool operator==(const Expression& x, const Expression& y) {
    return x.nodes == y.nodes && x.rules == y.rules;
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
    const mp_bitcnt_t fives = mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), five.get_mpz_t());
    const mp_bitcnt_t k = std::max(twos, fives);
    Integer scaled = x.num;
    mpz_mul_2exp(scaled.get_mpz_t(), scaled.get_mpz_t(), k - twos);
    Integer power;
    mpz_ui_pow_ui(power.get_mpz_t(), 5, k - fives);
    scaled *= power;
    return scaled.get_str() + "e-" + std::to_string(k);
}

} // namespace

std::string print_expression(const Expression& expression) {
    // Each node's text with its level: 1 a sum, 2 a product, 3 a negation, 4 a power, 5 an atom.
    // An operand is put in parentheses only where the grammar needs it, so the text nests no
    // deeper than the tree does and stays within the depth limit that the tree came from.
    struct Text {
        std::string text;
        int level = 5;
    };
    std::vector<Text> t(expression.nodes.size());
    const auto operand = [&](std::size_t i, int level) {
        return t[i].level >= level ? t[i].text : "(" + t[i].text + ")";
    };
    for (std::size_t i = 0; i < expression.nodes.size(); ++i) {
        const ExpressionNode& n = expression.nodes[i];
        Text& out = t[i];
        switch (n.kind) {
        case ExpressionKind::number:
            out = {number_text(n.number), 5};
            break;
        case ExpressionKind::constant:
            out = {std::string(constant_name(n.constant)), 5};
            break;
        case ExpressionKind::variable:
            out = {"x", 5};
            break;
        case ExpressionKind::negate:
            out = {"-" + operand(n.first, 3), 3};
            break;
        case ExpressionKind::add:
            out = {operand(n.first, 1) + "+" + operand(n.second, 2), 1};
            break;
        case ExpressionKind::subtract:
            out = {operand(n.first, 1) + "-" + operand(n.second, 2), 1};
            break;
        case ExpressionKind::multiply:
            out = {operand(n.first, 2) + "*" + operand(n.second, 3), 2};
            break;
        case ExpressionKind::divide:
            out = {operand(n.first, 2) + "/" + operand(n.second, 3), 2};
            break;
        case ExpressionKind::power:
            out = {operand(n.first, 5) + "^" + operand(n.second, 3), 4};
            break;
        case ExpressionKind::call: {
            std::string text = std::string(function_name(n.function)) + "(" + t[n.first].text;
            if (n.function == MathFunction::root) text += "," + t[n.second].text;
            out = {text + ")", 5};
            break;
        }
        case ExpressionKind::continued_fraction: {
            const GeneralizedRule& r = expression.rules[n.rule];
            out = {"cf(" + r.b0.get_str() + "," + print_rule_polynomial(r.a) + "," +
                       print_rule_polynomial(r.b) + ")",
                   5};
            break;
        }
        }
    }
    return t.empty() ? std::string() : t.back().text;
}

} // namespace contfrac
