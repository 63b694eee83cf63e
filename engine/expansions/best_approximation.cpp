#include "engine/expansions/best_approximation.hpp"

#include <arb.h>
#include <flint/fmpz.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/integers/flint_values.hpp"
#include "engine/pell/term_product.hpp"
#include "engine/reals/constant_ball.hpp"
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

// x as far as known: exact, or inside [low, high] at the given bits, narrowed on demand, each
// enclosure told to report before it is computed.
struct Known {
    const RealNumber* x = nullptr;
    Rational exact;
    std::uint64_t bits = 0;
    Rational low;
    Rational high;
    const StepReport* report = nullptr;
    std::uint64_t tries = 0;
};

void enclose(Known& k, std::uint64_t bits) {
    if (bits > k.x->max_bits) throw UndecidedComparison{};
    k.bits = bits;
    if (k.report != nullptr) report_step(*k.report, {StepKind::ball, bits, ++k.tries});
    const Enclosure e = k.x->enclose(bits);
    k.low = to_rational(e.low);
    k.high = to_rational(e.high);
}

Known know(const RealNumber& x, std::uint64_t bits, const StepReport* report = nullptr) {
    Known k;
    k.x = &x;
    k.report = report;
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

// The matrix of a term: a_0 of any sign as a big integer, every later term (>= 1) as a
// word while it fits, which keeps the word leaves' entries at most their p.
void push_any_term(TermProduct& product, const Integer& a, bool first) {
    if (!first && mpz_fits_ulong_p(a.get_mpz_t()) != 0)
        push_term(product, std::uint64_t{mpz_get_ui(a.get_mpz_t())});
    else
        push_term(product, a);
}

// [[p_n, p_{n-1}], [q_n, q_{n-1}]] for the terms a_0 ... a_n, balanced.
TermMatrix product_of(std::span<const Integer> terms, bool from_first) {
    TermProduct product;
    for (std::size_t i = 0; i < terms.size(); ++i)
        push_any_term(product, terms[i], from_first && i == 0);
    return take_product(product);
}

// m times the matrix of a: the next convergent.
void step(TermMatrix& m, const Integer& a) {
    mpz_addmul(m.p_before.get_mpz_t(), a.get_mpz_t(), m.p.get_mpz_t());
    mpz_addmul(m.q_before.get_mpz_t(), a.get_mpz_t(), m.q.get_mpz_t());
    swap(m.p, m.p_before);
    swap(m.q, m.q_before);
}

// The last convergent of the terms with q_n <= max_den, as the product of a_0 ... a_n, and
// whether it is the last of them.  The prefix grows by halves of what is left while q stays
// within max_den, so the work is that of a few balanced products, never one per term.
struct Convergent {
    TermMatrix m;
    std::size_t n = 0; // p_n / q_n
    bool last = false;
};

Convergent last_convergent(std::span<const Integer> terms, const Integer& max_den) {
    Convergent c;
    std::size_t taken = 0;
    std::span<const Integer> rest = terms;
    constexpr std::size_t step_by_step = 64;
    while (rest.size() > step_by_step) {
        const std::size_t half = rest.size() / 2;
        TermMatrix joined;
        multiply(joined, c.m, product_of(rest.first(half), taken == 0), 1);
        if (joined.q <= max_den) {
            c.m = std::move(joined);
            taken += half;
            rest = rest.subspan(half);
        } else {
            rest = rest.first(half);
        }
    }
    for (const Integer& a : rest) {
        TermMatrix next = c.m;
        step(next, a);
        if (next.q > max_den) break;
        c.m = std::move(next);
        ++taken;
    }
    c.last = taken == terms.size();
    c.n = taken == 0 ? 0 : taken - 1;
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

std::vector<Integer> find_terms(Known& k, const Integer& max_den) {
    if (k.x->exact) return rational_terms(k.exact.get_num(), k.exact.get_den());
    for (;;) {
        if (k.report != nullptr) report_step(*k.report, {StepKind::ball_terms, k.bits, k.tries});
        std::vector<Integer> terms = shared_terms(k.low, k.high);
        if (product_of(terms, true).q > max_den) return terms;
        narrow(k);
    }
}

// The bits that should fix the terms up to denominators max_den: an interval must be
// narrower than about 1 / max_den^2.
std::uint64_t starting_bits(const Integer& max_den) {
    return 2 * mpz_sizeinbase(max_den.get_mpz_t(), 2) + 64;
}

// The best approximation with denominator at most d, q_n <= d < q_{n+1} for the convergent
// c = p_n / q_n: p_n / q_n or the semiconvergent (p_{n-1} + k p_n) / (q_{n-1} + k q_n),
// k = floor((d - q_{n-1}) / q_n), which lies on the other side of x: the nearer of the two,
// the convergent when x is at their midpoint.
Approximation best_at(Known& k, const Convergent& c, const Integer& d) {
    const TermMatrix& m = c.m;
    const Rational convergent{m.p, m.q};
    if (c.last) return {to_fraction(convergent), ApproximationKind::convergent, c.n, {}};
    Integer steps = (d - m.q_before) / m.q;
    Rational other{m.p_before + steps * m.p, m.q_before + steps * m.q};
    other.canonicalize();
    const ApproximationKind kind =
        steps == 0 ? ApproximationKind::convergent : ApproximationKind::semiconvergent;
    const Rational middle = (convergent + other) / 2;
    const int side = compare(k, middle);
    const bool convergent_nearer = convergent < other ? side <= 0 : side >= 0;
    if (convergent_nearer) return {to_fraction(convergent), ApproximationKind::convergent, c.n, {}};
    // p_{n-1} / q_{n-1} when no step fits, else a semiconvergent on the way to p_{n+1} / q_{n+1}.
    const std::size_t index = kind == ApproximationKind::convergent ? c.n - 1 : c.n + 1;
    return {to_fraction(other), kind, index, {}};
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
        constant_ball(ball, constant, static_cast<slong>(bits));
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
            TermProduct product;
            bool first = true;
            const std::size_t n = source(count, [&](const Integer& a) {
                push_any_term(product, a, first);
                first = false;
            });
            if (n == 0) throw UndecidedComparison{};
            const TermMatrix m = take_product(product);
            const Integer &p = m.p, &p_before = m.p_before, &q = m.q, &q_before = m.q_before;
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

struct ErrorOf {
    std::string error;
    int side = 0; // the sign of v - x
};

// |x - v| rounded up, from what is known of x, narrowed until the error is known within a
// relative 10^-7; and the side of v, fixed once x's enclosure lies wholly on one side of it.
ErrorOf error_of(Known& k, const Fraction& value) {
    const Rational v = to_rational(value);
    if (k.x->exact) {
        const Rational e = abs(k.exact - v);
        return {e == 0 ? "0" : decimal_rounded_up(e), sgn(v - k.exact)};
    }
    for (;;) {
        const Rational low = k.low - v, high = k.high - v;
        if (sgn(low) == sgn(high) && sgn(low) != 0) {
            const Rational small = std::min(abs(low), abs(high));
            const Rational large = std::max(abs(low), abs(high));
            // large <= small (1 + 10^-7): the rounding up adds at most 10^-6 more.
            if (large * 10000000 <= small * 10000001) return {decimal_rounded_up(large), -sgn(low)};
        }
        narrow(k);
    }
}

void add_error(Known& k, Approximation& a) {
    ErrorOf e = error_of(k, a.value);
    a.error = std::move(e.error);
    a.side = e.side;
}

} // namespace

Approximation best_approximation(const RealNumber& x, const Integer& max_den, bool with_error,
                                 const StepReport& report) {
    Known k = know(x, starting_bits(max_den), &report);
    const std::vector<Integer> terms = find_terms(k, max_den);
    Approximation a = best_at(k, last_convergent(terms, max_den), max_den);
    if (with_error) add_error(k, a);
    return a;
}

void for_each_best_approximation(const RealNumber& x, const Integer& max_den,
                                 const std::function<void(const Approximation&)>& on,
                                 bool with_error, const StepReport& report) {
    Known k = know(x, starting_bits(max_den), &report);
    const std::vector<Integer> terms = find_terms(k, max_den);
    std::optional<Fraction> previous;
    Convergent c;
    auto emit = [&](const Integer& d) {
        Approximation a = best_at(k, c, d);
        if (previous && same(*previous, a.value)) return;
        previous = a.value;
        if (with_error) add_error(k, a);
        on(a);
    };
    // Between q_n and q_{n+1} the best approximation changes only where a semiconvergent
    // (p_{n-1} + k p_n) / (q_{n-1} + k q_n) comes in, and none with k < a_{n+1} / 2 is
    // nearer than p_n / q_n.  Two convergents are held at a time.
    for (std::size_t n = 0; n < terms.size(); ++n) {
        step(c.m, terms[n]);
        c.n = n;
        const TermMatrix& m = c.m;
        if (m.q > max_den) break;
        c.last = n + 1 == terms.size();
        Integer end = max_den; // the last denominator before q_{n+1}
        if (!c.last) {
            const Integer next_q = terms[n + 1] * m.q + m.q_before;
            if (next_q - 1 < end) end = next_q - 1;
        }
        if (m.q > end) continue;
        emit(m.q);
        if (c.last) continue;
        Integer steps = terms[n + 1] / 2;
        if (steps < 1) steps = 1;
        for (Integer d = m.q_before + steps * m.q; d <= end; d += m.q)
            if (d >= m.q) emit(d);
    }
}

std::string approximation_error(const RealNumber& x, const Fraction& value) {
    Known k = know(x, 64 + mpz_sizeinbase(value.den.get_mpz_t(), 2) * 3);
    return error_of(k, value).error;
}

} // namespace contfrac
