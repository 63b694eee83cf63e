#pragma once

// The rule of a generalized continued fraction b0 + a(1)/(b(1) + a(2)/(b(2) + ...)): a rational
// b0 and two polynomials in n with rational coefficients.  The polynomials are read by a small
// parser of their own (rule_parser.cpp):
//
//   sum     = product { ("+" | "-") product }
//   product = unary { ("*" | "/") unary | unary after juxtaposition }
//   unary   = ("-" | "+") unary | power
//   power   = primary [ "^" natural ]
//   primary = number | "n" | "k" | "(" sum ")"
//
// Numbers are integers or decimals with an optional e-exponent, all exact; the variable is n
// or k (one of them in one polynomial); a division is by a nonzero constant alone.  Side by
// side is a product: 2n+1, 34n^3, (2n-1)^2, n(n+1).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "../integers/integer.hpp"

namespace contfrac {

using Rational = mpq_class;

// The coefficients from the constant up, without trailing zeros: the zero polynomial has none.
struct RulePolynomial {
    std::vector<Rational> coefficients;
    char variable = 'n'; // as written: n or k
};

struct GeneralizedRule {
    Rational b0;
    RulePolynomial a; // the partial numerators a(n), n >= 1
    RulePolynomial b; // the partial denominators b(n), n >= 1
};

bool operator==(const RulePolynomial& x, const RulePolynomial& y);
bool operator==(const GeneralizedRule& x, const GeneralizedRule& y);

// The fault in a rule that cannot be used: a text that is no polynomial, or a rule whose
// terms or convergents vanish, named with the place or the index.
struct RuleError {
    std::string message;
};

// A degree past this is refused: the terms' sizes, and so every product, grow with it.
inline constexpr int max_rule_degree = 64;
// Nesting deeper than this is refused before the stack is in danger.
inline constexpr int max_rule_depth = 100;
// A power of a constant past this exponent, or a decimal exponent past it, is refused.
inline constexpr int max_rule_exponent = 4096;

// A power of a constant past this many bits is refused.
inline constexpr int max_rule_coefficient_bits = 1 << 20;

// The polynomial of text[begin, end); columns in messages count characters of the whole text
// from 1, so that a polynomial inside a larger expression is named where it stands.  Throws
// RuleError: "only the variable n (or k) may appear in a rule, found 'x' at column 9".
RulePolynomial parse_rule_polynomial(std::string_view text, std::size_t begin, std::size_t end);
RulePolynomial parse_rule_polynomial(std::string_view text);

// The polynomial written back so that parse_rule_polynomial reads it: "34n^3+51n^2+27n+5",
// "-1/2n^2+1", "0".
std::string print_rule_polynomial(const RulePolynomial& p);

// The value at n.
Rational rule_value(const RulePolynomial& p, const Integer& n);

int degree(const RulePolynomial& p); // -1 for the zero polynomial

} // namespace contfrac
