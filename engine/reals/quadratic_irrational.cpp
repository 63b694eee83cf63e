// Arithmetic in Q(sqrt d) and the periodic continued fraction of a quadratic irrational.

#include "engine/reals/quadratic_irrational.hpp"

#include <utility>

#include "engine/integers/flint_values.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/reals/expansion.hpp"

namespace contfrac {
namespace {

// Below this size r is factored completely; above it only its small factors are found.
constexpr mp_bitcnt_t complete_factoring_bits = 128;

// The bits of the factors the smooth search finds: 40 up to a 1024-bit r, then 6 fewer each
// time r doubles, down to 16, so that the search costs about what it does at 1024 bits (its
// curves cost products of r's size): 10^10000 + 1 took minutes at 40.
slong smooth_factor_bits(mp_bitcnt_t size) {
    slong bits = 40;
    for (mp_bitcnt_t s = 1024; s < size && bits > 16; s *= 2)
        bits -= 6;
    return bits;
}

// r = square^2 * rest, rest squarefree as far as the factoring reaches.
void split_square(const Integer& r, Integer& square, Integer& rest) {
    square = 1;
    rest = 1;
    FlintInteger n;
    fmpz_set_mpz(n.value, r.get_mpz_t());
    FlintFactors factors;
    const mp_bitcnt_t size = mpz_sizeinbase(r.get_mpz_t(), 2);
    if (size <= complete_factoring_bits)
        fmpz_factor(factors.value, n.value);
    else
        fmpz_factor_smooth(factors.value, n.value, smooth_factor_bits(size), 0);
    Integer prime;
    for (slong i = 0; i < factors.value->num; ++i) {
        fmpz_get_mpz(prime.get_mpz_t(), factors.value->p + i);
        const ulong e = factors.value->exp[i];
        Integer power;
        mpz_pow_ui(power.get_mpz_t(), prime.get_mpz_t(), e / 2);
        square *= power;
        if (e % 2 == 1) rest *= prime;
        // A large composite cofactor left by the smooth search: a square of it is still seen.
        if (e % 2 == 1 && mpz_perfect_square_p(prime.get_mpz_t()) != 0) {
            rest /= prime;
            Integer root;
            mpz_sqrt(root.get_mpz_t(), prime.get_mpz_t());
            square *= root;
        }
    }
}

QuadraticIrrational canonical(Integer p, Integer b, Integer d, Integer q) {
    if (b == 0 || d == 1) {
        p += b; // d == 1 means sqrt(d) = 1
        b = 0;
        d = 1;
    }
    if (q < 0) {
        p = -p;
        b = -b;
        q = -q;
    }
    Integer g;
    mpz_gcd(g.get_mpz_t(), p.get_mpz_t(), b.get_mpz_t());
    mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), q.get_mpz_t());
    if (g != 1) {
        mpz_divexact(p.get_mpz_t(), p.get_mpz_t(), g.get_mpz_t());
        mpz_divexact(b.get_mpz_t(), b.get_mpz_t(), g.get_mpz_t());
        mpz_divexact(q.get_mpz_t(), q.get_mpz_t(), g.get_mpz_t());
    }
    return QuadraticIrrational{std::move(p), std::move(b), std::move(d), std::move(q)};
}

// The d of a sum or product of x and y: either's when the other is rational.
std::optional<Integer> common_d(const QuadraticIrrational& x, const QuadraticIrrational& y) {
    if (is_rational(x)) return y.d;
    if (is_rational(y) || x.d == y.d) return x.d;
    return std::nullopt;
}

QuadraticIrrational inverse(const QuadraticIrrational& x) {
    // q / (p + b sqrt d) = q (p - b sqrt d) / (p^2 - b^2 d), and p^2 != b^2 d as d is no square.
    const Integer norm = x.p * x.p - x.b * x.b * x.d;
    return canonical(x.q * x.p, -x.q * x.b, x.d, norm);
}

// A complete quotient (P + sqrt D) / Q with Q != 0 dividing D - P^2, D no square, and
// s = floor(sqrt D).
struct Form {
    Integer p, q, d, s;
    Integer a, t; // the last term, and scratch
};

Form form_of(const QuadraticIrrational& x) {
    Form f;
    // (p + b sqrt d) / q = (P + sqrt(b^2 d)) / Q with P = p, Q = q when b > 0, negated when b < 0.
    f.d = x.b * x.b * x.d;
    f.p = x.b > 0 ? x.p : Integer(-x.p);
    f.q = x.b > 0 ? x.q : Integer(-x.q);
    f.t = f.d - f.p * f.p;
    if (mpz_divisible_p(f.t.get_mpz_t(), f.q.get_mpz_t()) == 0) {
        // Scaling by |Q| keeps the value and makes Q | D - P^2: Q^2 divides Q^2 (D - P^2).
        const Integer scale = abs(f.q);
        f.p *= scale;
        f.d *= scale * scale;
        f.q *= scale;
    }
    mpz_sqrt(f.s.get_mpz_t(), f.d.get_mpz_t());
    return f;
}

// Reduced: (P + sqrt D) / Q > 1 and -1 < (P - sqrt D) / Q < 0, which for an irrational sqrt D
// reads Q > 0, P <= s, s < P + Q and Q <= P + s.  Exactly the purely periodic quotients.
bool is_reduced(Form& f) {
    if (f.q <= 0 || f.p > f.s) return false;
    f.t = f.p + f.q;
    if (f.s >= f.t) return false;
    f.t = f.p + f.s;
    return f.q <= f.t;
}

// a = floor((P + sqrt D) / Q), then the next quotient: P' = a Q - P, Q' = (D - P'^2) / Q.
// For Q > 0 the floor is floor((P + s) / Q); for Q < 0 it is floor((P + s + 1) / Q), as
// sqrt D lies strictly between s and s + 1.
void step(Form& f) {
    f.t = f.p + f.s;
    if (f.q < 0) f.t += 1;
    mpz_fdiv_q(f.a.get_mpz_t(), f.t.get_mpz_t(), f.q.get_mpz_t());
    mpz_mul(f.t.get_mpz_t(), f.a.get_mpz_t(), f.q.get_mpz_t());
    mpz_sub(f.p.get_mpz_t(), f.t.get_mpz_t(), f.p.get_mpz_t());
    mpz_mul(f.t.get_mpz_t(), f.p.get_mpz_t(), f.p.get_mpz_t());
    mpz_sub(f.t.get_mpz_t(), f.d.get_mpz_t(), f.t.get_mpz_t());
    mpz_divexact(f.q.get_mpz_t(), f.t.get_mpz_t(), f.q.get_mpz_t());
}

} // namespace

bool operator==(const QuadraticIrrational& x, const QuadraticIrrational& y) {
    return x.p == y.p && x.b == y.b && x.d == y.d && x.q == y.q;
}

QuadraticIrrational rational_value(const Integer& num, const Integer& den) {
    return canonical(num, 0, 1, den);
}

QuadraticIrrational quadratic_value(const Integer& p, const Integer& b, const Integer& r,
                                    const Integer& q) {
    if (b == 0 || r == 0) return canonical(p, 0, 1, q);
    Integer square, rest;
    split_square(r, square, rest);
    return canonical(p, b * square, rest, q);
}

QuadraticIrrational negate(const QuadraticIrrational& x) {
    return QuadraticIrrational{-x.p, -x.b, x.d, x.q};
}

std::optional<QuadraticIrrational> add(const QuadraticIrrational& x, const QuadraticIrrational& y) {
    const std::optional<Integer> d = common_d(x, y);
    if (!d) return std::nullopt;
    return canonical(x.p * y.q + y.p * x.q, x.b * y.q + y.b * x.q, *d, x.q * y.q);
}

std::optional<QuadraticIrrational> subtract(const QuadraticIrrational& x,
                                            const QuadraticIrrational& y) {
    return add(x, negate(y));
}

std::optional<QuadraticIrrational> multiply(const QuadraticIrrational& x,
                                            const QuadraticIrrational& y) {
    const std::optional<Integer> d = common_d(x, y);
    if (!d) return std::nullopt;
    // (p1 + b1 r)(p2 + b2 r) = p1 p2 + b1 b2 d + (p1 b2 + p2 b1) r, r = sqrt d.
    return canonical(x.p * y.p + x.b * y.b * *d, x.p * y.b + y.p * x.b, *d, x.q * y.q);
}

std::optional<QuadraticIrrational> divide(const QuadraticIrrational& x,
                                          const QuadraticIrrational& y) {
    if (is_rational(y)) return canonical(x.p * y.q, x.b * y.q, x.d, x.q * y.p);
    return multiply(x, inverse(y));
}

QuadraticIrrational power(const QuadraticIrrational& x, const Integer& n) {
    QuadraticIrrational base = n < 0 ? inverse(x) : x;
    Integer e = abs(n);
    QuadraticIrrational result{1, 0, 1, 1};
    while (e != 0) {
        if (mpz_odd_p(e.get_mpz_t()) != 0) result = *multiply(result, base);
        e >>= 1;
        if (e != 0) base = *multiply(base, base);
    }
    return result;
}

int sign(const QuadraticIrrational& x) {
    const int sp = sgn(x.p);
    const int sb = sgn(x.b);
    if (sb == 0 || sp == sb) return sp != 0 ? sp : sb;
    if (sp == 0) return sb;
    // Opposite signs: the larger of p^2 and b^2 d wins; they differ as d is no square.
    return x.p * x.p > x.b * x.b * x.d ? sp : sb;
}

Integer floor_value(const QuadraticIrrational& x) {
    Integer result;
    if (is_rational(x)) {
        mpz_fdiv_q(result.get_mpz_t(), x.p.get_mpz_t(), x.q.get_mpz_t());
        return result;
    }
    Form f = form_of(x);
    step(f);
    return f.a;
}

PeriodShape for_each_periodic_term(const QuadraticIrrational& x,
                                   const std::function<void(const Integer& a, bool periodic)>& on) {
    PeriodShape shape;
    if (is_rational(x)) {
        for (const Integer& a : rational_terms(x.p, x.q)) {
            on(a, false);
            ++shape.preperiod;
        }
        return shape;
    }
    Form f = form_of(x);
    if (f.q == 1) {
        // P + sqrt D: a_0 = P + s, then the period of sqrt D, which the word loops expand.
        // For P = s the number is reduced (above 1, its conjugate in (-1, 0)), so purely
        // periodic: ( 2s a_1 ... a_{T-1} ), the period of sqrt D turned by one, its last
        // term 2s held back.
        const bool reduced = f.p == f.s;
        Integer a = f.p + f.s;
        on(a, reduced);
        if (!reduced) shape.preperiod = 1;
        bool held = false;
        shape.period = for_each_period_term(f.d, [&](const auto& term) {
                           if (reduced && held) on(a, true);
                           a = term;
                           held = true;
                           if (!reduced) on(a, true);
                       }).period;
        return shape;
    }
    while (!is_reduced(f)) {
        step(f);
        on(f.a, false);
        ++shape.preperiod;
    }
    const Integer p0 = f.p;
    const Integer q0 = f.q;
    do {
        step(f);
        on(f.a, true);
        ++shape.period;
    } while (f.p != p0 || f.q != q0);
    return shape;
}

PeriodicTerms periodic_terms(const QuadraticIrrational& x) {
    PeriodicTerms terms;
    for_each_periodic_term(x, [&](const Integer& a, bool periodic) {
        (periodic ? terms.period : terms.preperiod).push_back(a);
    });
    return terms;
}

void for_each_leading_term(const QuadraticIrrational& x, std::uint64_t count,
                           const std::function<void(const Integer& a)>& on) {
    if (is_rational(x)) {
        const std::vector<Integer> terms = rational_terms(x.p, x.q);
        for (std::size_t i = 0; i < terms.size() && i < count; ++i)
            on(terms[i]);
        return;
    }
    Form f = form_of(x);
    for (std::uint64_t i = 0; i < count; ++i) {
        step(f);
        on(f.a);
    }
}

} // namespace contfrac
