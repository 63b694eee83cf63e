#pragma once

// The real roots of a polynomial with rational coefficients, each as the leading terms of its
// continued fraction: a rational root exactly, an irrational one certified from an enclosing
// ball.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "expansion.hpp"
#include "expression.hpp"
#include "quadratic_irrational.hpp"
#include "work_steps.hpp"

namespace contfrac {

// Beyond this degree a polynomial is refused.
inline constexpr long max_polynomial_degree = 1000;

// Beyond this many bits a coefficient is refused, before it is computed.
inline constexpr long max_coefficient_bits = 1L << 24;

// Why an expression is no polynomial in x with rational coefficients.
struct PolynomialError {
    std::string message;
};

// The coefficients c_0, ..., c_n (c_n != 0; none for 0) of the polynomial an expression in x
// denotes, expanded exactly.  Throws PolynomialError on a named constant or a function, on a
// power whose exponent is not an integer constant (negative only for a constant base), on a
// division by 0 or by a non-constant, and on a degree or a coefficient beyond the maxima.
std::vector<Fraction> polynomial_of(const Expression& expression);

// The distinct real roots of c_0 + c_1 x + ... + c_n x^n (coefficients[i] = c_i, n <= the
// maximum degree), in increasing order, each as its first count terms, or all of them for a
// rational root with fewer.  None for a constant.  A multiple root comes once: the roots are
// those of the squarefree part, isolated exactly by the Descartes method, refined by interval
// Newton at a precision that doubles until both ends of the ball share count terms.  A rational
// root r/s is recognised exactly (s divides the leading coefficient, so a narrow ball holds no
// other fraction as simple), and is the only kind whose ball never agrees on its last term.
// The isolation, each root and each try of its ball are told to report before they start.
std::vector<std::vector<Integer>> real_root_terms(std::span<const Fraction> coefficients,
                                                  std::size_t count, const StepReport& report = {});

// The exact value of each distinct real root that is a quadratic irrational, nullopt for every
// other one (rational, or of degree 3 or more over Q), in the order of real_root_terms: the
// roots of the irreducible quadratic factors, found by factoring the squarefree part.
std::vector<std::optional<QuadraticIrrational>>
quadratic_roots(std::span<const Fraction> coefficients);

} // namespace contfrac
