#include "engine/reals/polynomial_roots.hpp"

#include <arb_poly.h>
#include <flint/fmpz_poly_factor.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "engine/integers/flint_polynomials.hpp"
#include "engine/reals/certified.hpp"
#include "engine/reals/quadratic_irrational.hpp"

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
    RealFloat end;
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
                 const RealFloat& factor, slong padding, slong eval_extra, slong prec) {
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
    const StepReport& report;
};

// The first terms of the root isolated by start, the only root of f in it; nullopt when start
// is too wide for Newton's method to converge from it, so that isolation must be tightened.
// Every 32 attempts double the guard bits of evaluation, lost to cancellation near a root.
std::optional<std::vector<Integer>> root_terms(const RootProblem& problem, const arb_t start,
                                               int attempt) {
    constexpr slong low_prec = 64;
    const slong length = problem.coefficients.size;
    const slong magnitude = std::max<slong>(arf_abs_bound_lt_2exp_si(arb_midref(start)), 0);
    // The terms c_i x^i reach 2^(coefficient bits + degree magnitude) while f(x) is near 0.
    const slong eval_extra = (32 + problem.coefficient_bits + (length - 1) * (magnitude + 1))
                             << std::min(attempt / 32, 6);
    // |f''| / (2 |f'|) over start bounds the error of a Newton step from an enclosure of radius
    // r by C r^2: infinite when f' may vanish there.
    RealFloat factor;
    _arb_poly_newton_convergence_factor(factor.value, problem.coefficients.data, length, start,
                                        low_prec + eval_extra);
    if (!arf_is_finite(factor.value)) return std::nullopt;
    // Newton needs C r < 1 to contract, r the start's radius relative to its size.
    const slong padding = 5 + std::max<slong>(arf_abs_bound_lt_2exp_si(factor.value), 0);
    if (arb_rel_accuracy_bits(start) < 2 * padding + 16) return std::nullopt;

    // First the test for a rational root, on a ball just narrow enough for it: the simplest
    // fraction of a wide ball is small, and so is its value to check.
    const slong rational_bits = 2 * problem.lead_bits + 3;
    for (slong prec = rational_bits + magnitude + low_prec;; prec *= 2) {
        RealBall root;
        if (!refine_root(root, problem.coefficients, start, factor, padding, eval_extra, prec))
            return std::nullopt;
        if (mag_cmp_2exp_si(arb_radref(root.value), -rational_bits) >= 0) continue;
        if (std::optional<Fraction> r = rational_root(problem.f, root.value)) {
            std::vector<Integer> terms = rational_terms(r->num, r->den);
            if (terms.size() > problem.count) terms.resize(problem.count);
            return terms;
        }
        break;
    }
    // Levy: an interval must be narrower than about q_n^-2 ~ 2^-3.42 n to fix n terms of almost
    // every real; a shortfall costs a retry at twice the precision.  An irrational root's ball
    // agrees on more terms the narrower it is, without end.
    // Capped far beyond any memory, so the conversion and the doubling stay in range.
    constexpr slong max_prec = slong{1} << 60;
    std::uint64_t ball_try = 1;
    for (slong prec =
             static_cast<slong>(std::min(3.5 * static_cast<double>(problem.count), 0x1p59)) +
             magnitude + low_prec;
         ; prec = std::min(2 * prec, max_prec), ++ball_try) {
        WorkStep step{StepKind::ball, static_cast<std::uint64_t>(prec), ball_try};
        report_step(problem.report, step);
        RealBall root;
        if (!refine_root(root, problem.coefficients, start, factor, padding, eval_extra, prec))
            return std::nullopt;
        step.kind = StepKind::ball_terms;
        report_step(problem.report, step);
        TermList terms;
        terms.value->limit = static_cast<slong>(problem.count);
        arb_ball_terms(terms, root.value);
        if (terms.value->length >= static_cast<slong>(problem.count))
            return to_integers(terms.value->array, static_cast<slong>(problem.count));
    }
}

// A root isolated exactly: c 2^e itself when exact, else the only root in the open interval
// (c 2^e, (c + 1) 2^e).
struct Isolated {
    Integer c;
    slong e = 0;
    bool exact = false;
};

// c 2^e as a FLINT rational.
void set_dyadic(FlintRational& x, const Integer& c, slong e) {
    fmpz_set_mpz(fmpq_numref(x.value), c.get_mpz_t());
    fmpz_one(fmpq_denref(x.value));
    if (e >= 0)
        fmpz_mul_2exp(fmpq_numref(x.value), fmpq_numref(x.value), static_cast<ulong>(e));
    else
        fmpz_mul_2exp(fmpq_denref(x.value), fmpq_denref(x.value), static_cast<ulong>(-e));
    fmpq_canonicalise(x.value);
}

std::vector<Integer> dyadic_terms(const Integer& c, slong e, std::size_t count) {
    FlintRational x;
    set_dyadic(x, c, e);
    Integer num, den;
    fmpz_get_mpz(num.get_mpz_t(), fmpq_numref(x.value));
    fmpz_get_mpz(den.get_mpz_t(), fmpq_denref(x.value));
    std::vector<Integer> terms = rational_terms(num, den);
    if (terms.size() > count) terms.resize(count);
    return terms;
}

// The sign of f(c 2^e), exact.
int sign_at(const IntegerPolynomial& f, const Integer& c, slong e) {
    FlintRational x, y;
    set_dyadic(x, c, e);
    fmpz_poly_evaluate_fmpq(y.value, f.value, x.value);
    return fmpq_sgn(y.value);
}

// Sign changes in the coefficients of h: by Descartes' rule, the number of positive roots of
// h or more by an even number.
slong sign_changes(const IntegerPolynomial& h) {
    slong changes = 0;
    int last = 0;
    for (slong i = 0; i < h.value->length; ++i) {
        const int s = fmpz_sgn(h.value->coeffs + i);
        if (s == 0) continue;
        if (last != 0 && s != last) ++changes;
        last = s;
    }
    return changes;
}

// h(x) -> 2^n h(x / 2), n the degree: coefficient i times 2^(n - i).
void halve_argument(IntegerPolynomial& h, slong n) {
    for (slong i = 0; i < h.value->length; ++i)
        fmpz_mul_2exp(h.value->coeffs + i, h.value->coeffs + i, static_cast<ulong>(n - i));
}

// A piece of the search: h = 2^(k n) g((x + c) 2^-k) up to a positive factor, whose roots in
// (0, 1) are those of g in (c 2^-k, (c + 1) 2^-k).
struct Piece {
    std::unique_ptr<IntegerPolynomial> h;
    Integer c;
    slong k = 0;
};

// The positive roots of g, g(0) != 0, by the Descartes method of Collins and Akritas: with
// 2^s above every root, the roots of g in (0, 2^s) are those of g(2^s x) in (0, 1).  The roots
// of h in (0, 1) are the positive roots of (x + 1)^n h(1 / (x + 1)), whose sign changes bound
// their number: none excludes a root, one isolates it, more halve the interval, into
// 2^n h(x / 2) and 2^n h((x + 1) / 2), the midpoint checked on the way.  Roots come as
// (c, s - k); negated, the roots of g(-x) come back to g's.
void isolate_positive_roots(const IntegerPolynomial& g, bool negated, std::vector<Isolated>& out) {
    const slong n = fmpz_poly_degree(g.value);
    FlintInteger bound;
    fmpz_poly_bound_roots(bound.value, g.value);
    const auto s = static_cast<slong>(fmpz_bits(bound.value));
    auto first = std::make_unique<IntegerPolynomial>();
    fmpz_poly_set(first->value, g.value);
    for (slong i = 0; i <= n; ++i)
        fmpz_mul_2exp(first->value->coeffs + i, first->value->coeffs + i,
                      static_cast<ulong>(s * i));
    std::vector<Piece> stack;
    stack.push_back({std::move(first), Integer(0), 0});
    IntegerPolynomial test;
    FlintInteger one, sum;
    fmpz_one(one.value);
    const auto found = [&](const Integer& c, slong k, bool exact) {
        if (!negated)
            out.push_back({c, s - k, exact});
        else
            out.push_back({exact ? Integer(-c) : Integer(-c - 1), s - k, exact});
    };
    while (!stack.empty()) {
        Piece piece = std::move(stack.back());
        stack.pop_back();
        IntegerPolynomial& h = *piece.h;
        fmpz_poly_primitive_part(h.value, h.value);
        fmpz_poly_reverse(test.value, h.value, n + 1);
        fmpz_poly_taylor_shift(test.value, test.value, one.value);
        const slong changes = sign_changes(test);
        if (changes == 0) continue;
        if (changes == 1) {
            found(piece.c, piece.k, false);
            continue;
        }
        halve_argument(h, n);
        // h(1) after the halving is the value at the midpoint, up to a positive factor.
        fmpz_zero(sum.value);
        for (slong i = 0; i < h.value->length; ++i)
            fmpz_add(sum.value, sum.value, h.value->coeffs + i);
        const Integer left = 2 * piece.c;
        if (fmpz_is_zero(sum.value)) found(left + 1, piece.k + 1, true);
        auto right = std::make_unique<IntegerPolynomial>();
        fmpz_poly_taylor_shift(right->value, h.value, one.value);
        stack.push_back({std::move(right), left + 1, piece.k + 1});
        stack.push_back({std::move(piece.h), left, piece.k + 1});
    }
}

// c1 2^e1 < c2 2^e2.
bool dyadic_less(const Integer& c1, slong e1, const Integer& c2, slong e2) {
    if (e1 >= e2) return (c1 << static_cast<mp_bitcnt_t>(e1 - e2)) < c2;
    return c1 < (c2 << static_cast<mp_bitcnt_t>(e2 - e1));
}

// Every real root of the squarefree f, isolated, in increasing order.
std::vector<Isolated> isolate_real_roots(const IntegerPolynomial& f) {
    std::vector<Isolated> out;
    IntegerPolynomial g;
    fmpz_poly_set(g.value, f.value);
    if (fmpz_is_zero(g.value->coeffs)) {
        out.push_back({Integer(0), 0, true});
        // f is squarefree, so f / x no longer vanishes at 0.
        fmpz_poly_shift_right(g.value, g.value, 1);
    }
    if (fmpz_poly_degree(g.value) < 1) return out;
    isolate_positive_roots(g, false, out);
    for (slong i = 1; i < g.value->length; i += 2)
        fmpz_neg(g.value->coeffs + i, g.value->coeffs + i);
    isolate_positive_roots(g, true, out);
    // Isolating intervals and points are disjoint: their lower ends order them.
    std::sort(out.begin(), out.end(),
              [](const Isolated& x, const Isolated& y) { return dyadic_less(x.c, x.e, y.c, y.e); });
    return out;
}

// Where a Newton step leads: into a narrower isolating interval, onto the root itself, or
// nowhere certain.
enum class Jump { narrower, onto_root, failed };

// One Newton step t = m - f(m) / f'(m) from the midpoint m of (c 2^e, (c + 1) 2^e), in floating
// point, then the interval of width 2^(e - bits) around t, kept when f changes sign at its
// ends, checked exactly: inside the isolating interval it holds the root.
Jump newton_jump(const RootProblem& problem, Integer& c, slong& e, int& sign_lower, slong bits) {
    const slong fine = e - bits;
    RealBall x, y, slope;
    FlintInteger middle, exponent;
    const Integer m = 2 * c + 1;
    fmpz_set_mpz(middle.value, m.get_mpz_t());
    fmpz_set_si(exponent.value, e - 1);
    arb_set_fmpz_2exp(x.value, middle.value, exponent.value);
    const slong magnitude = std::max<slong>(arf_abs_bound_lt_2exp_si(arb_midref(x.value)), 0);
    const slong length = problem.coefficients.size;
    const slong prec = 64 + std::max<slong>(magnitude - fine, 0) + problem.coefficient_bits +
                       (length - 1) * (magnitude + 1);
    _arb_poly_evaluate2(y.value, slope.value, problem.coefficients.data, length, x.value, prec);
    if (arb_contains_zero(slope.value)) return Jump::failed;
    arb_div(y.value, y.value, slope.value, prec);
    arb_sub(x.value, x.value, y.value, prec);
    if (!arb_is_finite(x.value)) return Jump::failed;
    FlintInteger low;
    arf_get_fmpz_fixed_si(low.value, arb_midref(x.value), fine);
    Integer next;
    fmpz_get_mpz(next.get_mpz_t(), low.value);
    // Both ends inside [c 2^e, (c + 1) 2^e]: c 2^bits <= next and next + 1 <= (c + 1) 2^bits.
    const auto scale = static_cast<mp_bitcnt_t>(bits);
    const Integer lower = c << scale;
    const Integer upper = (c + 1) << scale;
    if (next < lower || next + 1 > upper) return Jump::failed;
    const int sign_low = sign_at(problem.f, next, fine);
    const int sign_high = sign_at(problem.f, next + 1, fine);
    // A zero at an end of the isolating interval is another root; one inside is this root.
    if ((sign_low == 0 && next == lower) || (sign_high == 0 && next + 1 == upper))
        return Jump::failed;
    if (sign_low == 0 || sign_high == 0) {
        c = sign_low == 0 ? next : Integer(next + 1);
        e = fine;
        return Jump::onto_root;
    }
    if (sign_low == sign_high) return Jump::failed;
    c = next;
    e = fine;
    sign_lower = sign_low;
    return Jump::narrower;
}

// The terms of the root in the interval, narrowed until Newton's method converges from it:
// by Newton jumps that gain twice as many bits each time they land, else by halving, the half
// with the sign change kept.
std::vector<Integer> interval_root_terms(const RootProblem& problem, const Isolated& root) {
    Integer c = root.c;
    slong e = root.e;
    // The sign of f just above the lower end: f's there, or f''s when the end is another root,
    // which is simple.
    int sign_lower = sign_at(problem.f, c, e);
    if (sign_lower == 0) {
        IntegerPolynomial derivative;
        fmpz_poly_derivative(derivative.value, problem.f.value);
        sign_lower = sign_at(derivative, c, e);
    }
    FlintInteger middle, exponent;
    slong bits = 1;
    for (int attempt = 0;; ++attempt) {
        const Integer m = 2 * c + 1;
        RealBall start;
        fmpz_set_mpz(middle.value, m.get_mpz_t());
        fmpz_set_si(exponent.value, e - 1);
        arb_set_fmpz_2exp(start.value, middle.value, exponent.value);
        mag_set_ui_2exp_si(arb_radref(start.value), 1, e - 1);
        if (std::optional<std::vector<Integer>> terms = root_terms(problem, start.value, attempt))
            return std::move(*terms);
        const Jump jump = newton_jump(problem, c, e, sign_lower, bits);
        if (jump == Jump::onto_root) return dyadic_terms(c, e, problem.count);
        if (jump == Jump::narrower) {
            bits = std::min<slong>(2 * bits, slong{1} << 24);
            continue;
        }
        bits = 1;
        const int sign_middle = sign_at(problem.f, m, e - 1);
        if (sign_middle == 0) return dyadic_terms(m, e - 1, problem.count);
        if (sign_middle == sign_lower)
            c = m;
        else
            c = 2 * c;
        e -= 1;
    }
}

// The irreducible factors of a polynomial over Z, freed on any exit.
struct Factors {
    fmpz_poly_factor_t value;
    Factors() { fmpz_poly_factor_init(value); }
    ~Factors() { fmpz_poly_factor_clear(value); }
    Factors(const Factors&) = delete;
    Factors& operator=(const Factors&) = delete;
};

// c 2^e as an exact number.
QuadraticIrrational dyadic_value(const Integer& c, slong e) {
    if (e >= 0) return rational_value(c << static_cast<mp_bitcnt_t>(e), Integer(1));
    return rational_value(c, Integer(1) << static_cast<mp_bitcnt_t>(-e));
}

} // namespace

std::vector<std::optional<QuadraticIrrational>>
quadratic_roots(std::span<const Fraction> coefficients) {
    IntegerPolynomial f;
    squarefree_part(f, coefficients);
    if (fmpz_poly_degree(f.value) < 1) return {};
    const std::vector<Isolated> roots = isolate_real_roots(f);
    std::vector<std::optional<QuadraticIrrational>> out(roots.size());
    // A root is a quadratic irrational exactly when its minimal polynomial, an irreducible factor
    // a x^2 + b x + c of f, has degree 2: then it is (-b +- sqrt(b^2 - 4ac)) / 2a, real when the
    // discriminant is positive, and lies in the one isolating interval whose lower end is the
    // last below it (an exact root is rational).
    Factors factors;
    fmpz_poly_factor(factors.value, f.value);
    for (slong i = 0; i < factors.value->num; ++i) {
        const fmpz_poly_struct* g = factors.value->p + i;
        if (fmpz_poly_degree(g) != 2) continue;
        Integer a, b, c;
        fmpz_get_mpz(a.get_mpz_t(), g->coeffs + 2);
        fmpz_get_mpz(b.get_mpz_t(), g->coeffs + 1);
        fmpz_get_mpz(c.get_mpz_t(), g->coeffs);
        const Integer discriminant = b * b - 4 * a * c;
        if (sgn(discriminant) <= 0) continue;
        for (const int side : {-1, 1}) {
            const QuadraticIrrational x =
                quadratic_value(Integer(-b), Integer(side), discriminant, Integer(2 * a));
            const auto above = std::upper_bound(
                roots.begin(), roots.end(), x, [](const QuadraticIrrational& v, const Isolated& r) {
                    return sign(*subtract(v, dyadic_value(r.c, r.e))) < 0;
                });
            if (above == roots.begin()) continue; // not reached: every real root is isolated
            out[static_cast<std::size_t>(above - roots.begin() - 1)] = x;
        }
    }
    return out;
}

std::vector<std::vector<Integer>> real_root_terms(std::span<const Fraction> coefficients,
                                                  std::size_t count, const StepReport& report) {
    // 2^40 terms would need some 480 GB of precision: a larger count is held there, in range of
    // every conversion to slong.
    count = std::min<std::size_t>(count, std::size_t{1} << 40);
    IntegerPolynomial f;
    squarefree_part(f, coefficients);
    if (fmpz_poly_degree(f.value) < 1 || count == 0) return {};
    const slong degree = fmpz_poly_degree(f.value);
    RealBalls balls(degree + 1);
    for (slong i = 0; i <= degree; ++i)
        arb_set_fmpz(balls.data + i, f.value->coeffs + i);
    const RootProblem problem{f,
                              balls,
                              static_cast<slong>(fmpz_bits(f.value->coeffs + degree)),
                              std::abs(fmpz_poly_max_bits(f.value)),
                              count,
                              report};
    report_step(report, {StepKind::isolation});
    const std::vector<Isolated> roots = isolate_real_roots(f);
    std::vector<std::vector<Integer>> out;
    for (const Isolated& root : roots) {
        report_step(report,
                    {.kind = StepKind::root, .count = out.size() + 1, .total = roots.size()});
        if (root.exact) {
            out.push_back(dyadic_terms(root.c, root.e, count));
            continue;
        }
        out.push_back(interval_root_terms(problem, root));
    }
    return out;
}

} // namespace contfrac
