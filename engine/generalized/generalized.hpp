#pragma once

// Generalized continued fractions written by a rule, x = b0 + a(1)/(b(1) + a(2)/(b(2) + ...)),
// certified: a criterion of the convergence theory proves that the fraction converges and
// bounds its tails, and the value is enclosed from the convergents p_n/q_n.  These come from
// the products of the matrices ((b(n), a(n)), (1, 0)), by binary splitting on threads.
//
// Rational coefficients are cleared by an equivalence transformation: with D the least common
// multiple of their denominators, a'(1) = D a(1), a'(n) = D^2 a(n) for n >= 2 and
// b'(n) = D b(n) give the same value and the same convergents as rationals, in integers.
//
// The folder generalized/ holds these rules, their parser and their values.  It uses
// integers/ alone, and reals/ uses it for the node cf(b0, a, b) of the expression language.
//
// The whole use, for a binding as for the command:
//   GeneralizedRule rule = parse_generalized_rule("5", "-n^6", "34n^3+51n^2+27n+5");
//   RuleCertificate c = certify_rule(rule);            // throws RuleError; c.proven or c.refusal
//   RuleEnclosure x = enclose_rule(rule, c, bits);     // |x - p/q| <= radius
//   RuleMeasures m = measure_rule(rule, c, digits);    // rate, delta and gcd at a few n
// and terms or digits through the expression language, where the rule is the node cf(...).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rule.hpp"

namespace contfrac {

// The rule of three texts, each a polynomial (b0 a constant one); throws RuleError.
GeneralizedRule parse_generalized_rule(std::string_view b0, std::string_view a, std::string_view b);

// "cf(5, -n^6, 34n^3+51n^2+27n+5)".
std::string print_generalized_rule(const GeneralizedRule& rule);

enum class RuleCriterion {
    // a(n) > 0 and b(n) > 0 from n = from on, and deg a <= 2 deg b + 2: two consecutive
    // convergents from there bracket the value.
    positive,
    // |b(n)| >= |a(n)| + 1 from n = from on (Sleszynski-Pringsheim): every tail from there has
    // |t| <= 1.
    pringsheim,
    // 4 |a(n)| <= |b(n-1) b(n)| from n = from on (Worpitzky, after the equivalence to
    // K(a(n) / (b(n-1) b(n)) / 1)): every tail from there has |t| <= |b(n-1)| / 2.
    worpitzky,
};

// Terms and indices are scanned no further than this: a criterion that holds only from a
// later index, or a root of a(n) or b(n) past it that matters, leaves the rule unproven.
inline constexpr std::uint64_t max_rule_scan = 1 << 16;

struct RuleCertificate {
    bool proven = false;
    RuleCriterion criterion = RuleCriterion::positive;
    std::uint64_t from = 1;        // the index from which the criterion holds
    std::optional<Rational> exact; // a(k) = 0: the fraction ends, and this is its value
    std::string refusal;           // neither proven nor exact: why convergence cannot be shown
};

// The criterion the rule meets, or why it meets none.  Throws RuleError, naming the index, when
// b(n) vanishes or a partial denominator q_n of the first terms does.
RuleCertificate certify_rule(const GeneralizedRule& rule);

// p_n/q_n and p_(n-1)/q_(n-1) of the equivalent integer fraction: p_0/q_0 = b0, p_(-1) and
// q_(-1) = 0 as the column (den b0, 0).
struct RuleConvergents {
    std::uint64_t n = 0;
    Integer p, q, p_before, q_before;
};

RuleConvergents rule_convergents(const GeneralizedRule& rule, std::uint64_t n,
                                 unsigned threads = 1);

// |x - p/q| <= radius_mantissa 2^radius_exponent, with p/q = p_n/q_n; radius 0 when exact.
struct RuleEnclosure {
    RuleConvergents at;
    Integer radius_mantissa;
    long radius_exponent = 0;
    bool exact = false;
    // false: the bits asked were not reached within the terms that the rate allows, as for a
    // rule whose error falls like 1/n; the enclosure is the best one found, and why says so.
    bool reached = true;
    double bits_per_term = 0; // measured over the last doubling
    std::string why;
};

// The value within 2^-bits of its size (or absolutely, near 0), at the index found by doubling
// n and then stepping by the measured rate; a proven or exact certificate is required.
RuleEnclosure enclose_rule(const GeneralizedRule& rule, const RuleCertificate& certificate,
                           long bits, unsigned threads = 1);

// The figures of one convergent: its reduced denominator, the gcd taken out, the error and
// delta = -1 - ln|x - p_n/q_n| / ln q_n with p_n/q_n in lowest terms.
struct RuleMeasure {
    std::uint64_t n = 0;
    double q_digits = 0;     // of the reduced denominator
    double gcd_digits = 0;   // of gcd(p_n, q_n) in the integer fraction
    double error_digits = 0; // -log10 |x - p_n/q_n|
    double delta = 0;
};

struct RuleMeasures {
    double digits_per_term = 0; // of the error, between the last two convergents measured
    double gcd_digits_per_term = 0;
    std::vector<RuleMeasure> at; // a few n, increasing
};

// The measures at a few n up to about 3/4 of the index that digits digits of x need: x itself
// is enclosed to those digits, far below every error measured.
RuleMeasures measure_rule(const GeneralizedRule& rule, const RuleCertificate& certificate,
                          std::uint64_t digits, unsigned threads = 1);

} // namespace contfrac
