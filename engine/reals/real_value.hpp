#pragma once

// The value of an expression of the language: exact when it lies in Q or in one Q(sqrt d),
// and otherwise its continued fraction certified in ball arithmetic.
//
// The folder reals/ holds real numbers: the expression language and its parser, exact and
// ball evaluation, certified terms, the expansions of fractions, decimals and constants,
// polynomial roots, and the quadratic irrationals of Q(sqrt d).  It uses integers/ and pell/.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../integers/integer.hpp"
#include "expression.hpp"
#include "quadratic_irrational.hpp"
#include "work_steps.hpp"

namespace contfrac {

// A value whose integer part, or any term, would need more digits than this is out of reach.
inline constexpr double max_value_digits = 1e8;
inline constexpr double max_value_bits = max_value_digits * 3.3219280948873623; // log2(10)

// The exact value of every node of an expression without the variable, or nullopt where a
// node lies in no Q(sqrt d) that the exact rules reach: rationals and one square root, integer
// powers, roots of perfect powers, exp(0), log(1), gamma of a positive integer and the like.
// Throws ExpressionError for a domain error found exactly (division by zero, sqrt(-1),
// log(0), zeta(1), asin(2), a pole of gamma) and for a value out of reach (10^10^10), decided
// from the sizes before any power is computed.
std::vector<std::optional<QuadraticIrrational>> exact_nodes(const Expression& expression);

// The exact value of the expression, the last node's.
std::optional<QuadraticIrrational> exact_value(const Expression& expression);

// Throws ExpressionError when a value of the expression is out of reach by bounds of its
// magnitude, found at low precision: what for_each_certified_term would find before its digits.
void check_reach(const Expression& expression);

// Calls on(a) for each of the first count terms of the expression's value that are certified:
// every point of a ball that holds the value shares them.  The ball is computed at start_bits
// of precision (an estimate from count and the value's size when 0), doubled until count terms
// are certain or a cap that grows with count is reached; returns how many terms were passed,
// count or fewer (an exact rational that no exact rule found, as sin(pi), never becomes
// certain).  Each term is passed as soon as a ball certifies it, a ball too wide for count
// terms certifying a prefix, so that work stopped before the last ball has seen those.
// Throws ExpressionError as exact_nodes does, and for values out of reach found
// from bounds of their magnitude (exp(10^100)) before any digit is computed.  Each try is
// told to report, before its ball and before its terms.
std::size_t for_each_certified_term(const Expression& expression, std::size_t count,
                                    const std::function<void(const Integer& a)>& on,
                                    long start_bits = 0, const StepReport& report = {});

// The value's first digits significant decimal digits, cut (not rounded) where every point of
// a ball that holds it agrees: "-1.2020569", "0.000125", "1234000"; nullopt when even the
// precision cap leaves the last digit uncertain (an exact value that no exact rule found, on
// a digit's boundary).  An exact rational is cut exactly.  Throws as for_each_certified_term.
std::optional<std::string> certified_digits(const Expression& expression, std::size_t digits,
                                            const StepReport& report = {});

// Why the terms or digits of the expression stop before bits of precision, when a continued
// fraction cf(...) in it converges too slowly for them; empty otherwise.
std::string convergence_shortfall(const Expression& expression, long bits);

// The threads that FLINT and Arb may work on from now on, for the whole process: the balls of
// expressions, constants and roots, their series and their large products (1: the calling
// thread alone).  The balls and so the terms are the same on any number.
void set_ball_threads(unsigned threads);

} // namespace contfrac
