// Certification, convergents and enclosures of rules.  Every bound is taken on integers or in
// Arb balls, never in floating point; the measures alone are printed as doubles.

#include "engine/generalized/generalized.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/flint_values.hpp"
#include "engine/integers/products.hpp"

namespace contfrac {
namespace {

using Poly = std::vector<Integer>; // integer coefficients from the constant up

void trim(Poly& p) {
    while (!p.empty() && p.back() == 0)
        p.pop_back();
}

Integer value_at(const Poly& p, const Integer& n) {
    Integer v = 0;
    for (std::size_t i = p.size(); i-- > 0;)
        v = v * n + p[i];
    return v;
}

Poly add(Poly x, const Poly& y, const Integer& factor = 1) {
    if (x.size() < y.size()) x.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        x[i] += factor * y[i];
    trim(x);
    return x;
}

Poly times(const Poly& x, const Poly& y) {
    if (x.empty() || y.empty()) return {};
    Poly z(x.size() + y.size() - 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < y.size(); ++j)
            z[i + j] += x[i] * y[j];
    trim(z);
    return z;
}

// p(n - 1), by Horner's scheme on polynomials.
Poly shifted_down(const Poly& p) {
    Poly v;
    for (std::size_t i = p.size(); i-- > 0;)
        v = add(times(v, Poly{-1, 1}), Poly{p[i]});
    return v;
}

int sign_of_lead(const Poly& p) {
    return p.empty() ? 0 : sgn(p.back());
}

// The rule in integers: b'(n) = B(n), a'(n) = A(n) for n >= 2 and A(1) / D, b0 = u / v.
struct IntegerRule {
    Poly A, B;
    Integer D, u, v;
};

IntegerRule integer_rule(const GeneralizedRule& rule) {
    IntegerRule r;
    r.D = 1;
    for (const RulePolynomial* p : {&rule.a, &rule.b})
        for (const Rational& c : p->coefficients)
            r.D = lcm(r.D, Integer(c.get_den()));
    const Integer D2 = r.D * r.D;
    for (const Rational& c : rule.a.coefficients)
        r.A.push_back(Integer(c.get_num()) * (D2 / c.get_den()));
    for (const Rational& c : rule.b.coefficients)
        r.B.push_back(Integer(c.get_num()) * (r.D / c.get_den()));
    r.u = rule.b0.get_num();
    r.v = rule.b0.get_den();
    return r;
}

Integer a_term(const IntegerRule& r, std::uint64_t k) {
    Integer a = value_at(r.A, Integer(static_cast<unsigned long>(k)));
    if (k == 1) a /= r.D; // exact: D a(1) is an integer
    return a;
}

Integer b_term(const IntegerRule& r, std::uint64_t k) {
    return value_at(r.B, Integer(static_cast<unsigned long>(k)));
}

// An integer above every real root of p (Fujiwara's bound, 2 max |c_(d-i) / c_d|^(1/i), with
// each ratio and root rounded up), so that p has the sign of its leading coefficient past it.
Integer root_bound(const Poly& p) {
    const std::size_t d = p.size() - 1;
    Integer largest = 0;
    for (std::size_t i = 1; i <= d; ++i) {
        Integer t = abs(p[d - i]);
        const Integer lead = abs(p[d]);
        mpz_cdiv_q(t.get_mpz_t(), t.get_mpz_t(), lead.get_mpz_t());
        Integer root;
        mpz_root(root.get_mpz_t(), t.get_mpz_t(), static_cast<unsigned long>(i));
        Integer power;
        mpz_pow_ui(power.get_mpz_t(), root.get_mpz_t(), static_cast<unsigned long>(i));
        if (power < t) ++root;
        largest = std::max(largest, root);
    }
    return 2 * largest + 1;
}

// The least N >= 1 with p(n) > 0 (strict) or p(n) >= 0 for every integer n >= N, or nullopt
// when there is none within the scan.
std::optional<std::uint64_t> holds_from(const Poly& p, bool strict) {
    if (p.empty()) return strict ? std::nullopt : std::optional<std::uint64_t>(1);
    if (sign_of_lead(p) < 0) return std::nullopt;
    const Integer bound = root_bound(p);
    if (bound > max_rule_scan) return std::nullopt;
    for (std::uint64_t m = bound.get_ui(); m >= 1; --m) {
        const int s = sgn(value_at(p, Integer(static_cast<unsigned long>(m))));
        if (strict ? s <= 0 : s < 0) return m + 1;
    }
    return 1;
}

std::optional<std::uint64_t> both_from(std::optional<std::uint64_t> x,
                                       std::optional<std::uint64_t> y) {
    if (!x || !y) return std::nullopt;
    return std::max(*x, *y);
}

// The least positive integer root of p within the scan, 0 when none.
std::uint64_t first_root(const Poly& p) {
    if (p.empty()) return 1;
    const Integer bound =
        std::min(root_bound(p), Integer(static_cast<unsigned long>(max_rule_scan)));
    for (std::uint64_t m = 1; m <= bound.get_ui(); ++m)
        if (value_at(p, Integer(static_cast<unsigned long>(m))) == 0) return m;
    return 0;
}

// 2 x 2 matrices row by row: [[m0, m1], [m2, m3]].
struct Matrix {
    std::array<Integer, 4> m;
};

// x = y z; x must not be y or z.  The eight products side by side once they are large.
void multiply(Matrix& x, const Matrix& y, const Matrix& z) {
    std::array<Integer, 8> t;
    const std::array<Product, 8> products{{
        {&t[0], &y.m[0], &z.m[0]},
        {&t[1], &y.m[1], &z.m[2]},
        {&t[2], &y.m[0], &z.m[1]},
        {&t[3], &y.m[1], &z.m[3]},
        {&t[4], &y.m[2], &z.m[0]},
        {&t[5], &y.m[3], &z.m[2]},
        {&t[6], &y.m[2], &z.m[1]},
        {&t[7], &y.m[3], &z.m[3]},
    }};
    std::size_t limbs = 0;
    for (const Integer& e : y.m)
        limbs = std::max(limbs, mpz_size(e.get_mpz_t()));
    if (limbs >= threaded_limbs / 4)
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(std::size_t{0}, products.size(), [&](std::size_t i) {
                mul(*products[i].x, *products[i].a, *products[i].b);
            });
        });
    else
        multiply_in_turn(products);
    for (std::size_t i = 0; i < 4; ++i)
        x.m[i] = t[2 * i] + t[2 * i + 1];
}

// Below this many terms a range is multiplied out term by term.
constexpr std::uint64_t leaf_terms = 16;
// Below this many terms the halves of a range are not worth a task each.
constexpr std::uint64_t task_terms = 512;

// M_(r-1) ... M_l, M_k = ((b'(k), a'(k)), (1, 0)), l < r.
void range_product(const IntegerRule& rule, std::uint64_t l, std::uint64_t r, Matrix& out) {
    if (r - l <= leaf_terms) {
        out.m = {b_term(rule, l), a_term(rule, l), 1, 0};
        for (std::uint64_t k = l + 1; k < r; ++k) {
            const Integer b = b_term(rule, k), a = a_term(rule, k);
            Integer top0 = b * out.m[0] + a * out.m[2];
            Integer top1 = b * out.m[1] + a * out.m[3];
            out.m[2] = std::move(out.m[0]);
            out.m[3] = std::move(out.m[1]);
            out.m[0] = std::move(top0);
            out.m[1] = std::move(top1);
        }
        return;
    }
    const std::uint64_t mid = l + (r - l) / 2;
    Matrix left, right;
    if (r - l >= task_terms)
        tbb::parallel_invoke([&] { range_product(rule, l, mid, left); },
                             [&] { range_product(rule, mid, r, right); });
    else {
        range_product(rule, l, mid, left);
        range_product(rule, mid, r, right);
    }
    multiply(out, right, left);
}

// s = M_to ... M_(from+1) s, from < to: the convergents advanced from index from to to.
void advance(const IntegerRule& rule, Matrix& s, std::uint64_t from, std::uint64_t to) {
    Matrix range, next;
    range_product(rule, from + 1, to + 1, range);
    multiply(next, range, s);
    s = std::move(next);
}

Matrix start_matrix(const IntegerRule& rule) {
    return Matrix{{rule.u, rule.v, rule.v, 0}};
}

RuleConvergents convergents_of(const Matrix& s, std::uint64_t n) {
    return RuleConvergents{n, s.m[0], s.m[1], s.m[2], s.m[3]};
}

template <class Work>
void in_arena(unsigned threads, Work&& work) {
    tbb::task_arena arena(static_cast<int>(std::max(threads, 1U)));
    arena.execute(work);
}

void ball_of(arb_t x, const Integer& v, slong prec) {
    FlintInteger f;
    fmpz_set_mpz(f.value, v.get_mpz_t());
    arb_set_round_fmpz(x, f.value, prec);
}

constexpr slong bound_prec = 96;

} // namespace

GeneralizedRule parse_generalized_rule(std::string_view b0, std::string_view a,
                                       std::string_view b) {
    GeneralizedRule rule;
    const RulePolynomial first = parse_rule_polynomial(b0);
    if (degree(first) > 0) throw RuleError{"b0 is a number, not a polynomial in n"};
    rule.b0 = first.coefficients.empty() ? Rational(0) : first.coefficients[0];
    rule.a = parse_rule_polynomial(a);
    rule.b = parse_rule_polynomial(b);
    return rule;
}

std::string print_generalized_rule(const GeneralizedRule& rule) {
    return "cf(" + rule.b0.get_str() + ", " + print_rule_polynomial(rule.a) + ", " +
           print_rule_polynomial(rule.b) + ")";
}

RuleCertificate certify_rule(const GeneralizedRule& rule) {
    const IntegerRule r = integer_rule(rule);
    RuleCertificate c;
    // a(k) = 0 ends the fraction at k - 1 terms; a b(n) = 0 before it is reported.
    const std::uint64_t a_root = first_root(r.A);
    const std::uint64_t b_root = first_root(r.B);
    if (b_root != 0 && (a_root == 0 || b_root < a_root))
        throw RuleError{"b(n) vanishes at n = " + std::to_string(b_root)};
    // The first partial denominators, term by term; the criteria cover the later ones.
    std::uint64_t prefix = a_root != 0 ? a_root - 1 : 64;
    Integer p = r.u, q = r.v, p_before = r.v, q_before = 0;
    for (std::uint64_t k = 1; k <= prefix; ++k) {
        const Integer b = b_term(r, k), a = a_term(r, k);
        Integer p_next = b * p + a * p_before, q_next = b * q + a * q_before;
        p_before = std::move(p), q_before = std::move(q);
        p = std::move(p_next), q = std::move(q_next);
        if (q == 0)
            throw RuleError{"the partial denominator q_n vanishes at n = " + std::to_string(k)};
    }
    if (a_root != 0) {
        c.exact = Rational(p, q);
        c.exact->canonicalize();
        return c;
    }
    const int sa = sign_of_lead(r.A), sb = sign_of_lead(r.B);
    const int da = static_cast<int>(r.A.size()) - 1, db = static_cast<int>(r.B.size()) - 1;
    // Positive terms: Seidel-Stern.  K(a(n)/b(n)) is equivalent to K(1/c_n) with
    // c_n c_(n+1) = b(n) b(n+1) / a(n+1), a ratio of polynomials of degree 2 db - da >= -2, so
    // c_n c_(n+1) >= kappa / n^2 from some n on and c_n + c_(n+1) >= 2 sqrt(kappa) / n: the sum
    // of the c_n diverges, and a fraction of positive c_n converges exactly then.  The tail
    // t lies between any two consecutive of its convergents, and x = (p + t p') / (q + t q') is
    // monotone in t there when q_(n-1) and q_n have one sign (the denominator, linear in t, has
    // their signs at the two ends).
    if (sa > 0 && sb > 0 && da <= 2 * db + 2) {
        if (const auto from = both_from(holds_from(r.A, true), holds_from(r.B, true))) {
            c.proven = true;
            c.criterion = RuleCriterion::positive;
            c.from = *from;
            return c;
        }
    }
    // Sleszynski-Pringsheim: |b(n)| >= |a(n)| + 1 for n >= N.  In integers, with
    // A = D^2 a and B = D b: D |B| - |A| - D^2 >= 0, the signs of A and B fixed from N on.
    if (sb != 0) {
        const Poly sA = add({}, r.A, sa), sB = add({}, r.B, sb);
        const Poly gap = add(add(add({}, sB, r.D), sA, -1), Poly{r.D * r.D}, -1);
        if (const auto from = both_from(both_from(holds_from(sA, false), holds_from(sB, true)),
                                        holds_from(gap, false))) {
            c.proven = true;
            c.criterion = RuleCriterion::pringsheim;
            c.from = *from;
            return c;
        }
        // Worpitzky: K(alpha_n / 1) with |alpha_n| <= 1/4 converges and its tails lie in
        // |w| <= 1/2, since |alpha / (1 + w)| <= (1/4) / (1/2) there.  The equivalence
        // alpha_n = a(n) / (b(n-1) b(n)) takes x's tail t_n to b(n-1) w_n.
        const Poly pair = times(shifted_down(r.B), r.B);
        const Poly room = add(pair, sA, -4);
        if (auto from = both_from(both_from(holds_from(sA, false), holds_from(pair, true)),
                                  holds_from(room, false))) {
            c.proven = true;
            c.criterion = RuleCriterion::worpitzky;
            c.from = std::max<std::uint64_t>(*from, 2);
            return c;
        }
    }
    c.refusal = "convergence cannot be shown: the terms are not positive from some n on (with "
                "deg a <= 2 deg b + 2), and neither |b(n)| >= |a(n)| + 1 nor "
                "4|a(n)| <= |b(n-1) b(n)| holds from some n on";
    return c;
}

RuleConvergents rule_convergents(const GeneralizedRule& rule, std::uint64_t n, unsigned threads) {
    const IntegerRule r = integer_rule(rule);
    Matrix s = start_matrix(r);
    if (n > 0) in_arena(threads, [&] { advance(r, s, 0, n); });
    return convergents_of(s, n);
}

RuleEnclosure enclose_rule(const GeneralizedRule& rule, const RuleCertificate& certificate,
                           long bits, unsigned threads) {
    RuleEnclosure e;
    if (certificate.exact) {
        e.exact = true;
        e.at.p = certificate.exact->get_num();
        e.at.q = certificate.exact->get_den();
        return e;
    }
    if (!certificate.proven) throw RuleError{certificate.refusal};
    const IntegerRule r = integer_rule(rule);
    const std::uint64_t cap = 64 * static_cast<std::uint64_t>(std::max(bits, 64L)) + 4096;
    // |det S_n| = v^2 prod |a'(k)|, the width of the bracket times q_n q_(n-1), kept as a ball.
    RealBall det;
    ball_of(det.value, r.v * r.v, bound_prec);
    Matrix s = start_matrix(r);
    std::uint64_t n = 0;
    std::uint64_t next = std::max<std::uint64_t>(certificate.from + 1, 16);
    std::uint64_t last_n = 0;
    double last_bits = 0;
    RealBall radius, t, u;
    for (;;) {
        in_arena(threads, [&] { advance(r, s, n, next); });
        for (std::uint64_t k = n + 1; k <= next; ++k) {
            ball_of(t.value, a_term(r, k), bound_prec);
            arb_abs(t.value, t.value);
            arb_mul(det.value, det.value, t.value, bound_prec);
        }
        n = next;
        const Integer &p = s.m[0], &q = s.m[1], &q_before = s.m[3];
        // radius = R |det| / (|q_n| (|q_n| - R |q_(n-1)|)) for a tail |t| <= R, or the whole
        // bracket |det| / |q_n q_(n-1)|.
        bool valid = false;
        RealBall qn, qb;
        ball_of(qn.value, abs(q), bound_prec);
        ball_of(qb.value, abs(q_before), bound_prec);
        if (certificate.criterion == RuleCriterion::positive) {
            valid = sgn(q) * sgn(q_before) > 0;
            arb_mul(u.value, qn.value, qb.value, bound_prec);
            arb_div(radius.value, det.value, u.value, bound_prec);
        } else {
            RealBall big_r;
            if (certificate.criterion == RuleCriterion::pringsheim) {
                ball_of(big_r.value, r.D, bound_prec); // the scaled tail is D t
            } else {
                ball_of(big_r.value, abs(b_term(r, n)), bound_prec);
                arb_mul_2exp_si(big_r.value, big_r.value, -1);
            }
            arb_mul(u.value, big_r.value, qb.value, bound_prec);
            arb_sub(u.value, qn.value, u.value, bound_prec);
            valid = arb_is_positive(u.value) != 0;
            arb_mul(u.value, u.value, qn.value, bound_prec);
            arb_mul(t.value, big_r.value, det.value, bound_prec);
            arb_div(radius.value, t.value, u.value, bound_prec);
        }
        // The bits reached: -log2 of radius / |p/q|, or of the radius when p = 0.
        double reached = -std::numeric_limits<double>::infinity();
        if (valid && arb_is_finite(radius.value)) {
            RealBall size;
            arb_set(size.value, radius.value);
            if (p != 0) {
                ball_of(t.value, abs(q), bound_prec);
                arb_mul(size.value, size.value, t.value, bound_prec);
                ball_of(t.value, abs(p), bound_prec);
                arb_div(size.value, size.value, t.value, bound_prec);
            }
            RealFloat upper;
            arb_get_ubound_arf(upper.value, size.value, bound_prec);
            if (arf_is_zero(upper.value))
                reached = std::numeric_limits<double>::infinity();
            else {
                FlintInteger m, x;
                arf_get_fmpz_2exp(m.value, x.value, upper.value);
                reached = -(static_cast<double>(fmpz_bits(m.value)) +
                            static_cast<double>(fmpz_get_si(x.value)));
            }
        }
        if (reached >= static_cast<double>(bits)) break;
        // The next index from the rate over the last step, no further than twice this one.
        std::uint64_t wanted = 2 * n;
        if (std::isfinite(reached) && last_n != 0 && std::isfinite(last_bits)) {
            e.bits_per_term = (reached - last_bits) / static_cast<double>(n - last_n);
            const double projected =
                e.bits_per_term > 0 ? static_cast<double>(n) +
                                          (static_cast<double>(bits) - reached) / e.bits_per_term
                                    : std::numeric_limits<double>::infinity();
            if (projected > static_cast<double>(cap)) {
                e.reached = false;
                e.why = "the continued fraction converges too slowly: " +
                        std::to_string(static_cast<long>(reached)) + " bits after " +
                        std::to_string(n) + " terms, " +
                        (e.bits_per_term > 0
                             ? "gaining " + std::to_string(e.bits_per_term) + " bits a term"
                             : std::string("gaining nothing")) +
                        ", where " + std::to_string(bits) + " bits would take more than " +
                        std::to_string(cap) + " terms";
                break;
            }
            wanted = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(projected * 1.02) + 8,
                                               n + 8, 2 * n);
        }
        if (wanted > cap) {
            e.reached = false;
            e.why = "the continued fraction converges too slowly: no enclosure of " +
                    std::to_string(bits) + " bits within " + std::to_string(cap) + " terms";
            break;
        }
        if (std::isfinite(reached)) last_n = n, last_bits = reached;
        next = wanted;
    }
    if (!arb_is_finite(radius.value)) {
        e.reached = false;
        if (e.why.empty()) e.why = "no finite enclosure was found";
        arb_pos_inf(radius.value);
    }
    RealFloat upper;
    arb_get_ubound_arf(upper.value, radius.value, bound_prec);
    FlintInteger m, x;
    if (arf_is_finite(upper.value)) {
        arf_get_fmpz_2exp(m.value, x.value, upper.value);
        fmpz_get_mpz(e.radius_mantissa.get_mpz_t(), m.value);
        e.radius_exponent = fmpz_get_si(x.value);
    } else {
        e.radius_mantissa = -1; // infinite
    }
    e.at = convergents_of(s, n);
    return e;
}

RuleMeasures measure_rule(const GeneralizedRule& rule, const RuleCertificate& certificate,
                          std::uint64_t digits, unsigned threads) {
    RuleMeasures out;
    const long bits = static_cast<long>(static_cast<double>(digits) * 3.3219280948873623) + 32;
    const RuleEnclosure x = enclose_rule(rule, certificate, bits, threads);
    if (x.exact || x.at.n < 16) return out;
    const slong prec = bits + 64;
    RealBall value, t, err;
    {
        FlintInteger p, q;
        fmpz_set_mpz(p.value, x.at.p.get_mpz_t());
        fmpz_set_mpz(q.value, x.at.q.get_mpz_t());
        arb_fmpz_div_fmpz(value.value, p.value, q.value, prec);
        if (x.radius_mantissa > 0) {
            FlintInteger m;
            fmpz_set_mpz(m.value, x.radius_mantissa.get_mpz_t());
            RealFloat rad;
            arf_set_fmpz(rad.value, m.value);
            arf_mul_2exp_si(rad.value, rad.value, x.radius_exponent);
            mag_t mr;
            mag_init(mr);
            arf_get_mag(mr, rad.value);
            arb_add_error_mag(value.value, mr);
            mag_clear(mr);
        }
    }
    const std::uint64_t last = x.at.n;
    for (const std::uint64_t n : {last / 16, last / 8, last / 4, last / 2, 3 * last / 4}) {
        if (n == 0 || (!out.at.empty() && out.at.back().n == n)) continue;
        const RuleConvergents c = rule_convergents(rule, n, threads);
        if (c.q == 0) continue;
        Integer g = gcd(c.p, c.q);
        const Integer p = c.p / g, q = abs(c.q / g);
        const Integer p_signed = sgn(c.q) < 0 ? Integer(-p) : p;
        FlintInteger fp, fq;
        fmpz_set_mpz(fp.value, p_signed.get_mpz_t());
        fmpz_set_mpz(fq.value, q.get_mpz_t());
        arb_fmpz_div_fmpz(t.value, fp.value, fq.value, prec);
        arb_sub(err.value, value.value, t.value, prec);
        arb_abs(err.value, err.value);
        if (arb_contains_zero(err.value)) continue;
        RuleMeasure m;
        m.n = n;
        arb_log_base_ui(t.value, err.value, 10, 64);
        m.error_digits = -arf_get_d(arb_midref(t.value), ARF_RND_NEAR);
        // log10 of big integers from their leading bits.
        long ex = 0;
        const double qd = mpz_get_d_2exp(&ex, q.get_mpz_t());
        m.q_digits = std::log10(qd) + static_cast<double>(ex) * 0.30102999566398120;
        g = abs(g);
        const double gd = mpz_get_d_2exp(&ex, g.get_mpz_t());
        m.gcd_digits = std::log10(gd) + static_cast<double>(ex) * 0.30102999566398120;
        m.delta = m.q_digits > 0 ? -1 + m.error_digits / m.q_digits : 0;
        out.at.push_back(m);
    }
    if (out.at.size() >= 2) {
        const RuleMeasure &a = out.at[out.at.size() - 2], &b = out.at.back();
        const double steps = static_cast<double>(b.n - a.n);
        out.digits_per_term = (b.error_digits - a.error_digits) / steps;
        out.gcd_digits_per_term = (b.gcd_digits - a.gcd_digits) / steps;
    }
    return out;
}

} // namespace contfrac
