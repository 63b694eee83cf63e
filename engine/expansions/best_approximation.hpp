#pragma once

// Best rational approximations of the first kind: the fraction p/q closest to x among all
// with 0 < q <= D, ties to the convergent, as Python's Fraction.limit_denominator picks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "../integers/integer.hpp"
#include "../reals/expansion.hpp"
#include "../reals/expression.hpp"
#include "../reals/work_steps.hpp"

namespace contfrac {

// low <= x <= high.
struct Enclosure {
    Fraction low;
    Fraction high;
};

// Enclosures of x, about 2^-bits wide relative to x, narrower as bits rise.
using Encloser = std::function<Enclosure(std::uint64_t bits)>;

// The bits past which an undecided comparison is given up: a certified real equal to a
// rational in disguise can never be told from it.
inline constexpr std::uint64_t max_certified_bits = std::uint64_t{1} << 23;

// A real number: an exact rational, or a certified real known through its enclosures.
struct RealNumber {
    std::optional<Fraction> exact; // den > 0
    Encloser enclose;              // when not exact
    std::uint64_t max_bits = max_certified_bits;
};

RealNumber exact_number(Fraction value);
RealNumber constant_number(Constant constant);

// Passes the first count certified terms of a real number to on, in order, and returns how
// many it could certify: count, or fewer where no precision certifies more.
using TermSource =
    std::function<std::size_t(std::size_t count, const std::function<void(const Integer& a)>& on)>;

// The real number whose certified terms the source gives: [a_0; ..., a_{n-1}, t] with t >= 1
// lies between p_{n-1} / q_{n-1} and (p_{n-1} + p_{n-2}) / (q_{n-1} + q_{n-2}), an interval
// 1 / (q_{n-1} (q_{n-1} + q_{n-2})) wide.  Throws UndecidedComparison when the source
// certifies too few terms for the width asked.
RealNumber terms_number(TermSource source);

// The value of an expression: a rational exactly; pi, e and phi alone from Arb's constants;
// a quadratic irrational from its exact terms; anything else from its certified terms.
// Throws ExpressionError for a domain error or a value out of reach.
RealNumber expression_number(const Expression& expression);

enum class ApproximationKind { convergent, semiconvergent };

struct Approximation {
    Fraction value; // in lowest terms, den > 0
    ApproximationKind kind = ApproximationKind::convergent;
    // k of the convergent p_k / q_k it is; for a semiconvergent (p_{k-2} + j p_{k-1}) /
    // (q_{k-2} + j q_{k-1}), that of the convergent p_k / q_k it leads to, on its side of x.
    std::size_t index = 0;
    std::string error; // when asked for: as approximation_error gives it
    int side = 0;      // with the error: the sign of value - x, from enclosures of x
};

// Thrown when no precision up to max_bits decides a comparison.
struct UndecidedComparison {};

// The fraction closest to x with 0 < q <= max_den (max_den >= 1), and its error when asked.
// Each enclosure of x is told to report before it is computed (a ball step, its bits and the
// try), and before its terms are taken.
Approximation best_approximation(const RealNumber& x, const Integer& max_den,
                                 bool with_error = false, const StepReport& report = {});

// Every value best_approximation takes as max_den runs from 1 to max_den, in increasing
// denominator: each fraction closer to x than every fraction of a smaller denominator.
void for_each_best_approximation(const RealNumber& x, const Integer& max_den,
                                 const std::function<void(const Approximation&)>& on,
                                 bool with_error = false, const StepReport& report = {});

// |x - value| as a decimal "d.dddddde-N" of 7 significant digits, rounded up: at least the
// true error and within a relative 10^-6 of it; "0" when x is value.
std::string approximation_error(const RealNumber& x, const Fraction& value);

} // namespace contfrac
