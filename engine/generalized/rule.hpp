#pragma once

// The polynomials of a continued fraction written by a rule, one reader and one printer for
// both kinds: the generalized b0 + a(1)/(b(1) + a(2)/(b(2) + ...)) with a rational b0 and two
// polynomials in n (or k), and the regular [a_0; ..., (t_1(k), ..., t_T(k)) for k >= k_0] of
// expansions/, whose terms are polynomials in k.  Their grammar (rule_parser.cpp):
//
//   sum     = product { ("+" | "-") product }
//   product = unary { ("*" | "/") unary | unary after juxtaposition }
//   unary   = ("-" | "+") unary | power
//   power   = primary [ "^" natural ]
//   primary = number | variable | "(" sum ")"
//
// Numbers are integers or decimals with an optional e-exponent, all exact; the variable is one
// of those the caller allows (n or k, or k alone), one of them in one polynomial; a division is
// by a nonzero constant alone.  Side by side is a product after a number or ')' and before the
// variable or '(', or after the variable and before '(': 2n+1, 34n^3, (2n-1)^2, n(n+1), 2 k.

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
    char variable = 'n'; // as written; a constant keeps the first variable allowed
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

// The limits of every rule, refused as the text is read and before any product passes them:
// the terms' sizes, and so every product of the fraction, grow with the degree and the
// coefficients.
inline constexpr int max_rule_degree = 64;
inline constexpr int max_rule_coefficient_bits = 1 << 16; // numerator and denominator together
inline constexpr int max_rule_exponent = 1 << 16;         // of a power, or a number's e-exponent
// Nesting deeper than this, of parentheses and signs, is refused before the stack is in danger.
inline constexpr int max_rule_depth = 100;

// The variables a generalized fraction's polynomials may use; a regular rule's use "k".
inline constexpr std::string_view rule_variables = "nk";

// The polynomial that starts at text[at] and ends before end or before the first byte that
// cannot continue it (a ',' or an unmatched ')'), at left after it.  Columns in messages count
// characters of the whole text from 1, so that a polynomial inside a larger text is named where
// it stands.  Throws RuleError: "only the variable n (or k) may appear in a rule, found 'x' at
// column 9".
RulePolynomial read_rule_polynomial(std::string_view text, std::size_t& at, std::size_t end,
                                    std::string_view variables = rule_variables);

// The polynomial of the whole of text[begin, end), nothing after it.
RulePolynomial parse_rule_polynomial(std::string_view text, std::size_t begin, std::size_t end,
                                     std::string_view variables = rule_variables);
RulePolynomial parse_rule_polynomial(std::string_view text);

// The polynomial written back over its least common denominator, so that the parser reads it:
// "34n^3+51n^2+27n+5", "(n^2+n)/2", "-k/2", "1/3", "0".
std::string print_rule_polynomial(const RulePolynomial& p);

// The value at n.
Rational rule_value(const RulePolynomial& p, const Integer& n);

int degree(const RulePolynomial& p); // -1 for the zero polynomial

// The least common multiple of the coefficients' denominators, 1 for the zero polynomial.
Integer rule_denominator(const RulePolynomial& p);

// The column of a byte offset in text, "column 7", counting characters of UTF-8 from 1.
std::string text_column(std::string_view text, std::size_t offset);

} // namespace contfrac
