#include "engine/polynomial_roots.hpp"

#include <arb_fmpz_poly.h>
#include <arb_poly.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/certified.hpp"
#include "engine/flint_polynomials.hpp"

namespace contfrac {

namespace {

// The polynomial with the same real roots, each simple: the primitive part of f / gcd(f, f').
void squarefree_part(IntegerPolynomial& f, std::span<const Fraction> coefficients) {
    RationalPolynomial rational;
    FlintRational c;
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        fmpz_set_mpz(fmpq_numref(c.value), coefficients[i].num.get_mpz_t());
        fmpz_set_mpz(fmpq_denref(c.value), coefficients[i].den.get_mpz_t());
        fmpq_canonicalise(c.value);
        fmpq_poly_set_coeff_fmpq(rational.value, static_cast<slong>(i), c.value);
    }
    fmpq_poly_get_numerator(f.value, rational.value);
    if (fmpz_poly_degree(f.value) < 1) return;
    IntegerPolynomial derivative, common;
    fmpz_poly_derivative(derivative.value, f.value);
    fmpz_poly_gcd(common.value, f.value, derivative.value);
    fmpz_poly_div(f.value, f.value, common.value);
    fmpz_poly_primitive_part(f.value, f.value);
}

// The rational root in the ball x, if there is one.  Every rational root r/s of the primitive f
// has s dividing its leading coefficient c; two fractions of the ball differ by at least
// 1 / (s s'), so once the ball is narrower than 1 / (4 c^2) none other has s' <= 4 |c|, and the
// simplest fraction of the ball is r/s when the root is rational.
std::optional<Fraction> rational_root(const IntegerPolynomial& f, const arb_t x) {
    Float end;
    FlintRational lower, upper, simplest, image;
    arb_get_lbound_arf(end.value, x, ARF_PREC_EXACT);
    arf_get_fmpq(lower.value, end.value);
    arb_get_ubound_arf(end.value, x, ARF_PREC_EXACT);
    arf_get_fmpq(upper.value, end.value);
    fmpq_simplest_between(simplest.value, lower.value, upper.value);
    fmpz_poly_evaluate_fmpq(image.value, f.value, simplest.value);
    if (!fmpq_is_zero(image.value)) return std::nullopt;
    Fraction root;
    fmpz_get_mpz(root.num.get_mpz_t(), fmpq_numref(simplest.value));
    fmpz_get_mpz(root.den.get_mpz_t(), fmpq_denref(simplest.value));
    return root;
}

std::vector<Integer> to_integers(const fmpz* terms, slong n) {
    std::vector<Integer> out(static_cast<std::size_t>(n));
    for (slong i = 0; i < n; ++i)
        fmpz_get_mpz(out[static_cast<std::size_t>(i)].get_mpz_t(), terms + i);
    return out;
}

// Newton steps from start to relative accuracy prec, each at about twice the precision of the
// last: from an enclosure x of radius r and midpoint m, the root lies in
// m - f(m) / f'(m) +- C r^2, with C = |f''| / (2 |f'|) bounded over start.  False when a step
// fails to shrink the enclosure inside start.
bool refine_root(RealBall& root, const RealBalls& coefficients, const arb_t start,
                 const Float& factor, slong padding, slong eval_extra, slong prec) {
    arb_set(root.value, start);
    // Isolation may have delivered the accuracy already; a step at a lower precision would widen.
    if (arb_is_exact(start) || arb_rel_accuracy_bits(start) >= prec) return true;
    std::vector<slong> precs{prec + padding};
    while (precs.back() + padding > 2 * arb_rel_accuracy_bits(start))
        precs.push_back(precs.back() / 2 + padding);
    for (auto wp = precs.rbegin(); wp != precs.rend(); ++wp)
        if (_arb_poly_newton_step(root.value, coefficients.data, coefficients.size, root.value,
                                  start, factor.value, *wp + eval_extra) == 0)
            return false;
    return arb_rel_accuracy_bits(root.value) >= prec / 2;
}

// The polynomial f, its coefficients as exact balls, and the sizes that set precisions.
struct RootProblem {
    const IntegerPolynomial& f;
    const RealBalls& coefficients;
    slong lead_bits;        // of the leading coefficient
    slong coefficient_bits; // of the largest coefficient
    std::size_t count;      // terms wanted
};

// The first terms of the root isolated by start, the only root of f in it; nullopt when start
// is too wide for Newton's method to converge from it, so that isolation must be tightened.
// Each further attempt doubles the guard bits of evaluation, lost to cancellation near a root.
std::optional<std::vector<Integer>> root_terms(const RootProblem& problem, const arb_t start,
                                               int attempt) {
    constexpr slong low_prec = 64;
    const slong length = problem.coefficients.size;
    // |f''| / (2 |f'|) over start bounds the error of a Newton step from an enclosure of radius
    // r by C r^2: infinite when f' may vanish there.
    Float factor;
    _arb_poly_newton_convergence_factor(factor.value, problem.coefficients.data, length, start,
                                        low_prec);
    if (!arf_is_finite(factor.value)) return std::nullopt;
    // Newton needs C r < 1 to contract, r the start's radius relative to its size.
    const slong padding = 5 + std::max<slong>(arf_abs_bound_lt_2exp_si(factor.value), 0);
    if (arb_rel_accuracy_bits(start) < 2 * padding + 16) return std::nullopt;

    const slong magnitude = std::max<slong>(arf_abs_bound_lt_2exp_si(arb_midref(start)), 0);
    // The terms c_i x^i reach 2^(coefficient bits + degree magnitude) while f(x) is near 0.
    const slong eval_extra = (32 + problem.coefficient_bits + (length - 1) * (magnitude + 1))
                             << std::min(attempt, 20);
    // Levy: an interval must be narrower than about q_n^-2 ~ 2^-3.42 n to fix n terms of almost
    // every real; a shortfall costs a retry at twice the precision.
    slong prec = static_cast<slong>(3.5 * static_cast<double>(problem.count)) + magnitude +
                 2 * problem.lead_bits + low_prec;
    bool rational_checked = false;
    for (;; prec *= 2) {
        RealBall root;
        if (!refine_root(root, problem.coefficients, start, factor, padding, eval_extra, prec))
            return std::nullopt;
        if (!rational_checked &&
            mag_cmp_2exp_si(arb_radref(root.value), -(2 * problem.lead_bits + 3)) < 0) {
            rational_checked = true;
            if (std::optional<Fraction> r = rational_root(problem.f, root.value)) {
                std::vector<Integer> terms = rational_terms(r->num, r->den);
                if (terms.size() > problem.count) terms.resize(problem.count);
                return terms;
            }
        }
        TermList terms;
        terms.value->limit = static_cast<slong>(problem.count);
        arb_ball_terms(terms, root.value);
        if (terms.value->length >= static_cast<slong>(problem.count))
            return to_integers(terms.value->array, static_cast<slong>(problem.count));
    }
}

} // namespace

std::vector<std::vector<Integer>> real_root_terms(std::span<const Fraction> coefficients,
                                                  std::size_t count) {
    IntegerPolynomial f;
    squarefree_part(f, coefficients);
    if (fmpz_poly_degree(f.value) < 1 || count == 0) return {};
    // A root at 0 is taken out, since a ball around 0 has no relative accuracy: f is squarefree,
    // so f / x no longer vanishes there.
    const bool zero_root = fmpz_is_zero(f.value->coeffs);
    if (zero_root) fmpz_poly_shift_right(f.value, f.value, 1);
    const slong degree = fmpz_poly_degree(f.value);
    RealBalls balls(degree + 1);
    for (slong i = 0; i <= degree; ++i)
        arb_set_fmpz(balls.data + i, f.value->coeffs + i);
    const RootProblem problem{f, balls, static_cast<slong>(fmpz_bits(f.value->coeffs + degree)),
                              std::abs(fmpz_poly_max_bits(f.value)), count};
    ComplexBalls roots(degree);
    // The enclosures are disjoint, the real ones first, increasing, with imaginary part exactly 0.
    slong isolation_prec = 64;
    for (int attempt = 0;; ++attempt, isolation_prec *= 2) {
        arb_fmpz_poly_complex_roots(roots.data, f.value, 0, isolation_prec);
        std::vector<std::vector<Integer>> out;
        bool isolated = true;
        bool zero_placed = !zero_root;
        for (slong i = 0; i < degree && acb_is_real(roots.data + i); ++i) {
            if (!zero_placed && arb_is_positive(acb_realref(roots.data + i))) {
                out.push_back({Integer(0)});
                zero_placed = true;
            }
            std::optional<std::vector<Integer>> terms =
                root_terms(problem, acb_realref(roots.data + i), attempt);
            if (!terms) {
                isolated = false;
                break;
            }
            out.push_back(std::move(*terms));
        }
        if (!isolated) continue;
        if (!zero_placed) out.push_back({Integer(0)});
        return out;
    }
}

} // namespace contfrac
