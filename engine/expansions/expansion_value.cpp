// The exact value of a written continued fraction, and its canonical text.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/expansions/written_expansion.hpp"
#include "engine/pell/term_product.hpp"

namespace contfrac {
namespace {

// The product of the terms' matrices: [[a, e], [1, 0]] each, e = -1 for a backward expansion
// and 1 otherwise, so that [a_0; ..., a_n] = (h1 y + h0) / (k1 y + k0) for a tail y after a_n;
// no terms give the identity.  As a TermMatrix: [[h1, h0], [k1, k0]].
struct Convergents {
    Integer h1 = 1, k1 = 0; // h_n, k_n
    Integer h0 = 0, k0 = 1; // e h_{n-1}, e k_{n-1}
};

// Below this many terms the recurrence, term by term; above it the two halves' products
// multiplied, so that the big multiplications have operands of about equal size: O(M(n) log n)
// for n terms, where the recurrence alone is quadratic in n.
constexpr std::size_t recurrence_terms = 32;

TermMatrix product_of(std::span<const Integer> terms, Kind kind) {
    if (terms.size() > recurrence_terms) {
        const std::size_t half = terms.size() / 2;
        const TermMatrix left = product_of(terms.first(half), kind);
        const TermMatrix right = product_of(terms.subspan(half), kind);
        TermMatrix x;
        multiply(x, left, right, 1);
        return x;
    }
    TermMatrix c;
    for (const Integer& a : terms) {
        Integer h = a * c.p + c.p_before;
        Integer k = a * c.q + c.q_before;
        c.p_before = std::move(c.p);
        c.q_before = std::move(c.q);
        if (kind == Kind::backward) {
            c.p_before = -c.p_before;
            c.q_before = -c.q_before;
        }
        c.p = std::move(h);
        c.q = std::move(k);
    }
    return c;
}

Convergents convergents_of(const std::vector<Integer>& terms, Kind kind) {
    TermMatrix m = product_of(terms, kind);
    return Convergents{std::move(m.p), std::move(m.q), std::move(m.p_before),
                       std::move(m.q_before)};
}

} // namespace

QuadraticIrrational expansion_value(const WrittenExpansion& expansion) {
    if (!expansion.rule.empty())
        throw std::invalid_argument("expansion_value: a rule's value is no quadratic irrational");
    const Convergents pre = convergents_of(expansion.preperiod, expansion.kind);
    if (expansion.period.empty()) {
        // The determinant h_n k_{n-1} - h_{n-1} k_n is +-1: in lowest terms already, k_n != 0
        // under every kind's rule, and negative only for signed (nearest) terms.
        QuadraticIrrational x;
        x.p = pre.k1 < 0 ? Integer(-pre.h1) : pre.h1;
        x.q = abs(pre.k1);
        return x;
    }
    // y = [b_1; ..., b_T, y] = (H1 y + H0) / (K1 y + K0) solves K1 y^2 + (K0 - H1) y - H0 = 0,
    // y = (u +- sqrt(D)) / v with u = H1 - K0, D = u^2 + 4 K1 H0, v = 2 K1.  The value is the
    // attracting fixed point, where |K1 y + K0| = |H1 + K0 +- sqrt(D)| / 2 > 1 as the
    // determinant is +-1: the sign of the trace H1 + K0.  A regular period, with all its
    // entries positive, takes +.
    //
    // The matrix's entries grow with the period, but y's primitive equation, the one divided by
    // g = gcd(K1, K0 - H1, H0), has a discriminant D / g^2 of y's own size (that of n for
    // sqrt(n)): u and v divided by g and D by g^2 give the same y, and a radicand whose square
    // part is found by factoring a small number, not one of the period's size.
    const Convergents per = convergents_of(expansion.period, expansion.kind);
    Integer u = per.h1 - per.k0;
    Integer v = 2 * per.k1;
    Integer g;
    mpz_gcd(g.get_mpz_t(), u.get_mpz_t(), per.k1.get_mpz_t());
    mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), per.h0.get_mpz_t());
    Integer discriminant = u * u + 4 * per.k1 * per.h0;
    if (g > 1) {
        mpz_divexact(u.get_mpz_t(), u.get_mpz_t(), g.get_mpz_t());
        mpz_divexact(v.get_mpz_t(), v.get_mpz_t(), g.get_mpz_t());
        mpz_divexact(discriminant.get_mpz_t(), discriminant.get_mpz_t(), g.get_mpz_t());
        mpz_divexact(discriminant.get_mpz_t(), discriminant.get_mpz_t(), g.get_mpz_t());
    }
    const bool conjugate = per.h1 + per.k0 < 0;
    // x = (P1 y + P0) / (Q1 y + Q0) = (A + P1 sqrt(D)) / (C + Q1 sqrt(D)) with A = P1 u + P0 v and
    // C = Q1 u + Q0 v; times the conjugate C - Q1 sqrt(D), whose norm C^2 - Q1^2 D is not 0 as
    // D is no square (y is irrational).  The root with -sqrt(D) turns the sign of b alone.
    const Integer a = pre.h1 * u + pre.h0 * v;
    const Integer c = pre.k1 * u + pre.k0 * v;
    const Integer p = a * c - pre.h1 * pre.k1 * discriminant;
    const Integer b = pre.h1 * c - a * pre.k1;
    const Integer q = c * c - pre.k1 * pre.k1 * discriminant;
    return quadratic_value(p, conjugate ? Integer(-b) : b, discriminant, q);
}

std::string format_value(const QuadraticIrrational& x) {
    if (is_rational(x)) return x.q == 1 ? x.p.get_str() : x.p.get_str() + "/" + x.q.get_str();
    const Integer magnitude = abs(x.b);
    std::string radical =
        (magnitude == 1 ? "" : magnitude.get_str() + "*") + "sqrt(" + x.d.get_str() + ")";
    std::string numerator;
    if (x.p == 0)
        numerator = (x.b < 0 ? "-" : "") + radical;
    else
        numerator = x.p.get_str() + (x.b < 0 ? "-" : "+") + radical;
    if (x.q == 1) return numerator;
    if (x.p == 0) return numerator + "/" + x.q.get_str();
    return "(" + numerator + ")/" + x.q.get_str();
}

} // namespace contfrac
