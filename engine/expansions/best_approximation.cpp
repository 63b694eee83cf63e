#include "engine/expansions/best_approximation.hpp"

#include <arb.h>
#include <flint/fmpz.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/integers/flint_values.hpp"
#include "engine/reals/quadratic_irrational.hpp"
#include "engine/reals/real_value.hpp"

namespace contfrac {
namespace {

using Rational = mpq_class;

Rational to_rational(const Fraction& f) {
    Rational r{f.num, f.den};
    r.canonicalize();
    return r;
}

Fraction to_fraction(const Rational& r) {
    return {r.get_num(), r.get_den()};
}

// The exact [lower, upper] 2^exponent that a ball stands for, as two rationals.
Enclosure ball_enclosure(const RealBall& x) {
    FlintInteger lower, upper, exponent;
    arb_get_interval_fmpz_2exp(lower.value, upper.value, exponent.value, x.value);
    Enclosure e{{0, 1}, {0, 1}};
    fmpz_get_mpz(e.low.num.get_mpz_t(), lower.value);
    fmpz_get_mpz(e.high.num.get_mpz_t(), upper.value);
    // The exponent of a ball at any precision we reach stays far inside a machine word.
    const slong shift = fmpz_get_si(exponent.value);
    const auto bits = static_cast<mp_bitcnt_t>(shift < 0 ? -shift : shift);
    for (Fraction* f : {&e.low, &e.high}) {
        if (shift >= 0)
            mpz_mul_2exp(f->num.get_mpz_t(), f->num.get_mpz_t(), bits);
        else
            mpz_mul_2exp(f->den.get_mpz_t(), f->den.get_mpz_t(), bits);
    }
    return e;
}

// x as far as known: exact, or inside [low, high] at the given bits, narrowed on demand.
struct Known {
    const RealNumber* x = nullptr;
    Rational exact;
    std::uint64_t bits = 0;
    Rational low;
    Rational high;
};

void enclose(Known& k, std::uint64_t bits) {
    if (bits > k.x->max_bits) throw UndecidedComparison{};
    k.bits = bits;
    const Enclosure e = k.x->enclose(bits);
    k.low = to_rational(e.low);
    k.high = to_rational(e.high);
}

Known know(const RealNumber& x, std::uint64_t bits) {
    Known k;
    k.x = &x;
    if (x.exact)
        k.exact = to_rational(*x.exact);
    else
        enclose(k, bits);
    return k;
}

void narrow(Known& k) {
    enclose(k, 2 * k.bits);
}

// The sign of x - c, narrowing the enclosure until it decides.
int compare(Known& k, const Rational& c) {
    if (k.x->exact) return cmp(k.exact, c);
    for (;;) {
        if (k.low > c) return 1;
        if (k.high < c) return -1;
        narrow(k);
    }
}

// The convergents p_i / q_i of x from i = -1 (1/0), stored at i + 1, up to the first with
// q_i > max_den, or all of them when x is a rational of smaller denominators (complete).
struct Convergents {
    std::vector<Integer> a; // a[i + 1] = a_i; a[0] unused
    std::vector<Integer> p;
    std::vector<Integer> q;
    bool complete = false;
};

Convergents convergents_of(std::span<const Integer> terms, std::size_t usable,
                           const Integer& max_den) {
    Convergents c;
    c.a.emplace_back(0);
    c.p.emplace_back(1);
    c.q.emplace_back(0);
    Integer p_before = 0, q_before = 1; // p_{-2}, q_{-2}
    for (std::size_t i = 0; i < usable; ++i) {
        Integer p = terms[i] * c.p.back() + p_before;
        Integer q = terms[i] * c.q.back() + q_before;
        p_before = c.p.back();
        q_before = c.q.back();
        c.a.push_back(terms[i]);
        c.p.push_back(std::move(p));
        c.q.push_back(std::move(q));
        if (c.q.back() > max_den) return c;
    }
    c.complete = true;
    return c;
}

// The terms every real number of [low, high] begins with, each followed by more: the
// numbers [a_0; ..., a_j, t] with t > 1 fill an open interval, so both ends in it puts the
// whole enclosure in it.
std::vector<Integer> shared_terms(const Rational& low, const Rational& high) {
    std::vector<Integer> lo = rational_terms(low.get_num(), low.get_den());
    const std::vector<Integer> hi = rational_terms(high.get_num(), high.get_den());
    std::size_t n = 0;
    while (n + 1 < lo.size() && n + 1 < hi.size() && lo[n] == hi[n])
        ++n;
    lo.resize(n);
    return lo;
}

Convergents find_convergents(Known& k, const Integer& max_den) {
    if (k.x->exact) {
        const std::vector<Integer> terms = rational_terms(k.exact.get_num(), k.exact.get_den());
        return convergents_of(terms, terms.size(), max_den);
    }
    for (;;) {
        const std::vector<Integer> terms = shared_terms(k.low, k.high);
        Convergents c = convergents_of(terms, terms.size(), max_den);
        if (!c.complete) return c;
        narrow(k);
    }
}

// The bits that should fix the terms up to denominators max_den: an interval must be
// narrower than about 1 / max_den^2.
std::uint64_t starting_bits(const Integer& max_den) {
    return 2 * mpz_sizeinbase(max_den.get_mpz_t(), 2) + 64;
}

Rational fraction_at(const Convergents& c, std::size_t at) {
    return Rational{c.p[at], c.q[at]};
}

// The best approximation with denominator at most d, 1 <= d <= max_den.  With p_n / q_n
// the last convergent of q_n <= d, it is p_n / q_n or the semiconvergent
// (p_{n-1} + k p_n) / (q_{n-1} + k q_n), k = floor((d - q_{n-1}) / q_n), which lies on the
// other side of x: the nearer of the two, the convergent when x is at their midpoint.
Approximation best_at(Known& k, const Convergents& c, const Integer& d) {
    // at = n + 1: the last index whose q is at most d.
    const auto last = std::upper_bound(c.q.begin() + 1, c.q.end(), d);
    const auto at = static_cast<std::size_t>(last - c.q.begin()) - 1;
    const Rational convergent = fraction_at(c, at);
    if (c.complete && at + 1 == c.q.size())
        return {to_fraction(convergent), ApproximationKind::convergent, {}};
    Integer steps = (d - c.q[at - 1]) / c.q[at];
    Rational other{c.p[at - 1] + steps * c.p[at], c.q[at - 1] + steps * c.q[at]};
    other.canonicalize();
    const ApproximationKind kind =
        steps == 0 ? ApproximationKind::convergent : ApproximationKind::semiconvergent;
    const Rational middle = (convergent + other) / 2;
    const int side = compare(k, middle);
    const bool convergent_nearer = convergent < other ? side <= 0 : side >= 0;
    if (convergent_nearer) return {to_fraction(convergent), ApproximationKind::convergent, {}};
    return {to_fraction(other), kind, {}};
}

bool same(const Fraction& a, const Fraction& b) {
    return a.num == b.num && a.den == b.den;
}

// u > 0 rounded up to 7 significant digits.
std::string decimal_rounded_up(const Rational& u) {
    const Integer low_digits = 1000000, high_digits = 10000000;
    long scale = 6 - (static_cast<long>(mpz_sizeinbase(u.get_num_mpz_t(), 10)) -
                      static_cast<long>(mpz_sizeinbase(u.get_den_mpz_t(), 10)));
    Integer m;
    for (;;) {
        Integer num = u.get_num(), den = u.get_den(), power;
        mpz_ui_pow_ui(power.get_mpz_t(), 10,
                      static_cast<unsigned long>(scale < 0 ? -scale : scale));
        if (scale >= 0)
            num *= power;
        else
            den *= power;
        mpz_cdiv_q(m.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
        if (m < low_digits)
            ++scale;
        else if (m >= high_digits)
            --scale;
        else
            break;
    }
    const std::string digits = m.get_str();
    return digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(6 - scale);
}

} // namespace

RealNumber exact_number(Fraction value) {
    RealNumber x;
    x.exact = std::move(value);
    return x;
}

RealNumber constant_number(Constant constant) {
    RealNumber x;
    x.enclose = [constant](std::uint64_t bits) {
        RealBall ball;
        const auto prec = static_cast<slong>(bits);
        switch (constant) {
        case Constant::pi:
            arb_const_pi(ball.value, prec);
            break;
        case Constant::e:
            arb_const_e(ball.value, prec);
            break;
        case Constant::phi:
            arb_sqrt_ui(ball.value, 5, prec);
            arb_add_ui(ball.value, ball.value, 1, prec);
            arb_mul_2exp_si(ball.value, ball.value, -1);
            break;
        }
        return ball_enclosure(ball);
    };
    return x;
}

RealNumber terms_number(TermSource source) {
    RealNumber x;
    x.enclose = [source = std::move(source)](std::uint64_t bits) {
        Integer width_bound; // 2^bits
        mpz_setbit(width_bound.get_mpz_t(), static_cast<mp_bitcnt_t>(bits));
        // About 3.4 bits a term for most reals, down to 1.39 for phi's ones: a first guess,
        // doubled as needed.
        std::size_t count = static_cast<std::size_t>(bits / 3) + 16;
        for (;;) {
            Integer p_before = 0, p = 1, q_before = 1, q = 0; // p_{-2}, p_{-1}, q_{-2}, q_{-1}
            const std::size_t n = source(count, [&](const Integer& a) {
                mpz_addmul(p_before.get_mpz_t(), a.get_mpz_t(), p.get_mpz_t());
                mpz_addmul(q_before.get_mpz_t(), a.get_mpz_t(), q.get_mpz_t());
                swap(p, p_before);
                swap(q, q_before);
            });
            if (n == 0) throw UndecidedComparison{};
            const bool narrow_enough = q * (q + q_before) >= width_bound;
            if (narrow_enough || n < count) {
                if (!narrow_enough) throw UndecidedComparison{};
                Rational a{p, q}, b{p + p_before, q + q_before};
                a.canonicalize();
                b.canonicalize();
                if (a > b) swap(a, b);
                return Enclosure{to_fraction(a), to_fraction(b)};
            }
            count *= 2;
        }
    };
    return x;
}

RealNumber expression_number(const Expression& expression) {
    if (expression.nodes.size() == 1 && expression.nodes[0].kind == ExpressionKind::constant) {
        switch (expression.nodes[0].constant) {
        case NamedConstant::pi:
            return constant_number(Constant::pi);
        case NamedConstant::e:
            return constant_number(Constant::e);
        case NamedConstant::phi:
            return constant_number(Constant::phi);
        default:
            break;
        }
    }
    const std::optional<QuadraticIrrational> exact = exact_value(expression);
    if (exact && is_rational(*exact)) return exact_number({exact->p, exact->q});
    if (exact)
        return terms_number([x = *exact](std::size_t count, const auto& on) {
            std::size_t n = 0;
            for_each_leading_term(x, count, [&](const Integer& a) {
                ++n;
                on(a);
            });
            return n;
        });
    check_reach(expression);
    return terms_number([expression](std::size_t count, const auto& on) {
        return for_each_certified_term(expression, count, on);
    });
}

namespace {

// |x - v| rounded up, from what is known of x, narrowed until the error is known within a
// relative 10^-7.
std::string error_of(Known& k, const Fraction& value) {
    const Rational v = to_rational(value);
    if (k.x->exact) {
        const Rational e = abs(k.exact - v);
        return e == 0 ? "0" : decimal_rounded_up(e);
    }
    for (;;) {
        const Rational low = k.low - v, high = k.high - v;
        if (sgn(low) == sgn(high) && sgn(low) != 0) {
            const Rational small = std::min(abs(low), abs(high));
            const Rational large = std::max(abs(low), abs(high));
            // large <= small (1 + 10^-7): the rounding up adds at most 10^-6 more.
            if (large * 10000000 <= small * 10000001) return decimal_rounded_up(large);
        }
        narrow(k);
    }
}

} // namespace

Approximation best_approximation(const RealNumber& x, const Integer& max_den, bool with_error) {
    Known k = know(x, starting_bits(max_den));
    const Convergents c = find_convergents(k, max_den);
    Approximation a = best_at(k, c, max_den);
    if (with_error) a.error = error_of(k, a.value);
    return a;
}

void for_each_best_approximation(const RealNumber& x, const Integer& max_den,
                                 const std::function<void(const Approximation&)>& on,
                                 bool with_error) {
    Known k = know(x, starting_bits(max_den));
    const Convergents c = find_convergents(k, max_den);
    std::optional<Fraction> previous;
    auto emit = [&](const Integer& d) {
        Approximation a = best_at(k, c, d);
        if (previous && same(*previous, a.value)) return;
        previous = a.value;
        if (with_error) a.error = error_of(k, a.value);
        on(a);
    };
    // Between q_n and q_{n+1} the best approximation changes only where a semiconvergent
    // (p_{n-1} + k p_n) / (q_{n-1} + k q_n) comes in, and none with k < a_{n+1} / 2 is
    // nearer than p_n / q_n.
    for (std::size_t at = 1; at < c.q.size() && c.q[at] <= max_den; ++at) {
        const bool has_next = at + 1 < c.q.size();
        Integer end = max_den; // the last denominator before q_{n+1}
        if (has_next && c.q[at + 1] - 1 < end) end = c.q[at + 1] - 1;
        if (c.q[at] > end) continue;
        emit(c.q[at]);
        if (!has_next) continue;
        Integer steps = c.a[at + 1] / 2;
        if (steps < 1) steps = 1;
        for (Integer d = c.q[at - 1] + steps * c.q[at]; d <= end; d += c.q[at])
            if (d >= c.q[at]) emit(d);
    }
}

std::string approximation_error(const RealNumber& x, const Fraction& value) {
    Known k = know(x, 64 + mpz_sizeinbase(value.den.get_mpz_t(), 2) * 3);
    return error_of(k, value);
}

} // namespace contfrac
