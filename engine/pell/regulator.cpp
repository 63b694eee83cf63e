#include "engine/pell/regulator.hpp"

#include <arb.h>
#include <flint/flint.h>
#include <flint/fmpz.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "engine/integers/flint_values.hpp"
#include "engine/pell/pell.hpp"
#include "engine/pell/term_product.hpp"

namespace contfrac {
namespace {

void set_integer(RealBall& x, const Integer& v) {
    FlintInteger f;
    fmpz_set_mpz(f.value, v.get_mpz_t());
    arb_set_fmpz(x.value, f.value);
}

// The product of [[a, 1], [1, 0]] over the terms pushed, [[p, p_before], [q, q_before]], in
// balls: the terms are multiplied exactly in a word matrix while its entries fit in 64 bits
// (about 37 terms of a typical expansion), and only those leaves into the balls.  Every
// entry is positive, so no step cancels and the relative radius grows by about 2^-precision
// a leaf.
struct BallProduct {
    WordMatrix leaf;
    RealBall p, p_before, q, q_before;
    RealBall scratch;
    long precision = 0;
    explicit BallProduct(long prec) : precision(prec) {
        arb_one(p.value);
        arb_one(q_before.value);
    }
};

// The row (u, v) times [[a, b], [c, d]]: (a u + c v, b u + d v).
void times_words(RealBall& u, RealBall& v, const WordMatrix& m, RealBall& t, long prec) {
    arb_mul_ui(t.value, u.value, m.p_before, prec);
    arb_addmul_ui(t.value, v.value, m.q_before, prec);
    arb_mul_ui(u.value, u.value, m.p, prec);
    arb_addmul_ui(u.value, v.value, m.q, prec);
    arb_swap(v.value, t.value);
}

void flush_leaf(BallProduct& b) {
    if (b.leaf.p == 1 && b.leaf.p_before == 0 && b.leaf.q == 0 && b.leaf.q_before == 1) return;
    times_words(b.p, b.p_before, b.leaf, b.scratch, b.precision);
    times_words(b.q, b.q_before, b.leaf, b.scratch, b.precision);
    b.leaf = WordMatrix{};
}

void push_term(BallProduct& b, std::uint64_t a) {
    __extension__ using Word128 = unsigned __int128;
    WordMatrix& m = b.leaf;
    // m [[a, 1], [1, 0]] = [[a p + p_before, p], [a q + q_before, q]]; q <= p.
    Word128 p = Word128{m.p} * a + m.p_before;
    if (p >> 64 != 0) {
        flush_leaf(b);
        p = a;
    }
    const std::uint64_t q = m.q * a + m.q_before; // <= a p + p_before, which fits
    m.p_before = m.p;
    m.q_before = m.q;
    m.p = static_cast<std::uint64_t>(p);
    m.q = q;
}

void push_term(BallProduct& b, const Integer& a) {
    flush_leaf(b);
    RealBall term;
    set_integer(term, a);
    // (u, v) [[a, 1], [1, 0]] = (a u + v, u) on each row.
    for (auto [u, v] : {std::pair{&b.p, &b.p_before}, std::pair{&b.q, &b.q_before}}) {
        arb_mul(b.scratch.value, u->value, term.value, b.precision);
        arb_add(b.scratch.value, b.scratch.value, v->value, b.precision);
        arb_swap(v->value, u->value);
        arb_swap(u->value, b.scratch.value);
    }
}

// ln eps from the centre of the period, b the product of a_1 ... a_m, so that
// [[a_0, 1], [1, 0]] b = [[p_m, p_{m-1}], [q_m, q_{m-1}]].  Even T = 2m:
// eps = (p_{m-1} + q_{m-1} sqrt n)^2 / Q_m.  Odd T = 2m + 1: eps = u + v sqrt n of norm -1,
// u = p_m q_m + p_{m-1} q_{m-1}, v = q_m^2 + q_{m-1}^2, that is
// eps = q_m (p_m + q_m sqrt n) + q_{m-1} (p_{m-1} + q_{m-1} sqrt n).  No term is negative.
void unit_log(RealBall& r, const HalfPeriod& half, const BallProduct& b, const Integer& n,
              long prec) {
    RealBall a0, root_n, p, p_before, s, t;
    set_integer(a0, half.root);
    set_integer(root_n, n);
    arb_sqrt(root_n.value, root_n.value, prec);
    arb_mul(p_before.value, a0.value, b.p_before.value, prec);
    arb_add(p_before.value, p_before.value, b.q_before.value, prec);
    const RealBall& q_before = b.p_before;
    // s = p_{m-1} + q_{m-1} sqrt n
    arb_mul(s.value, q_before.value, root_n.value, prec);
    arb_add(s.value, s.value, p_before.value, prec);
    if (half.period % 2 == 0) {
        arb_log(r.value, s.value, prec);
        arb_mul_2exp_si(r.value, r.value, 1);
        set_integer(t, half.q_middle);
        arb_log(t.value, t.value, prec);
        arb_sub(r.value, r.value, t.value, prec);
        return;
    }
    arb_mul(p.value, a0.value, b.p.value, prec);
    arb_add(p.value, p.value, b.q.value, prec);
    const RealBall& q = b.p;
    arb_mul(s.value, s.value, q_before.value, prec);
    // t = p_m + q_m sqrt n
    arb_mul(t.value, q.value, root_n.value, prec);
    arb_add(t.value, t.value, p.value, prec);
    arb_addmul(s.value, t.value, q.value, prec);
    arb_log(r.value, s.value, prec);
}

std::optional<Integer> unique_floor(const RealBall& x, long prec) {
    RealBall f;
    arb_floor(f.value, x.value, prec);
    FlintInteger z;
    if (arb_get_unique_fmpz(z.value, f.value) == 0) return std::nullopt;
    Integer v;
    fmpz_get_mpz(v.get_mpz_t(), z.value);
    return v;
}

// r to significant_digits significant digits, rounded to nearest, when the ball decides them:
// r is never a tie, being the logarithm of an algebraic number other than 1, hence
// transcendental.  r >= ln(1 + sqrt 2) > 0.1 here, so the digits start at the first after the
// point at most.
std::optional<std::string> decimal_of(const RealBall& r, long prec,
                                      unsigned long significant_digits) {
    const std::optional<Integer> whole = unique_floor(r, prec);
    if (!whole) return std::nullopt;
    unsigned long before = *whole == 0 ? 0 : whole->get_str().size(); // digits before the point
    RealBall scaled, power;
    const unsigned long shift =
        before <= significant_digits ? significant_digits - before : before - significant_digits;
    arb_ui_pow_ui(power.value, 10, shift, prec);
    if (before <= significant_digits)
        arb_mul(scaled.value, r.value, power.value, prec);
    else
        arb_div(scaled.value, r.value, power.value, prec);
    arb_set_d(power.value, 0.5);
    arb_add(scaled.value, scaled.value, power.value, prec);
    const std::optional<Integer> digits = unique_floor(scaled, prec);
    if (!digits) return std::nullopt;
    std::string text = digits->get_str();
    if (text.size() > significant_digits) { // rounded up to a power of ten
        text.pop_back();
        ++before;
    }
    if (before == 0) return "0." + text;
    if (before < significant_digits) return text.insert(before, ".");
    return text + std::string(before - significant_digits, '0');
}

// The decimal length of v > 0, exactly.
std::uint64_t decimal_digits(const Integer& v) {
    const std::size_t d = mpz_sizeinbase(v.get_mpz_t(), 10); // d or d + 1
    Integer power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, d - 1);
    return v < power ? d - 1 : d;
}

// floor(log10 w) + 1 for w = (eta + sign / eta) / 2 / scale, ln_scale = ln scale, from
// ln eta: w is x for sign +1 and scale 1, y for sign -1 and scale sqrt n.
std::optional<std::uint64_t> digits_of(const RealBall& ln_eta, int sign, const RealBall& ln_scale,
                                       long prec) {
    RealBall w, t;
    // ln w = ln eta + ln(1 + sign eta^-2) - ln 2 - ln scale
    arb_mul_2exp_si(t.value, ln_eta.value, 1);
    arb_neg(t.value, t.value);
    arb_exp(t.value, t.value, prec);
    if (sign < 0) arb_neg(t.value, t.value);
    arb_log1p(w.value, t.value, prec);
    arb_add(w.value, w.value, ln_eta.value, prec);
    arb_const_log2(t.value, prec);
    arb_sub(w.value, w.value, t.value, prec);
    arb_sub(w.value, w.value, ln_scale.value, prec);
    arb_const_log10(t.value, prec);
    arb_div(w.value, w.value, t.value, prec);
    const std::optional<Integer> floor = unique_floor(w, prec);
    if (!floor) return std::nullopt;
    return floor->get_ui() + 1;
}

// The ball of x + y sqrt n.
void unit_ball(RealBall& r, const PellSolution& unit, const Integer& n, long prec) {
    RealBall y;
    set_integer(r, n);
    arb_sqrt(r.value, r.value, prec);
    set_integer(y, unit.y);
    arb_mul(r.value, r.value, y.value, prec);
    set_integer(y, unit.x);
    arb_add(r.value, r.value, y.value, prec);
}

// The convergent at the end of the first period: of norm -1 for odd T, else +1.
PellSolution first_period_unit(const Integer& n) {
    PellAnswer a = solve_pell(n);
    return a.minus ? std::move(*a.minus) : std::move(a.plus);
}

} // namespace

std::string regulator_digits(const Integer& n, unsigned long digits, const RegulatorWork& work) {
    release_flint_at_thread_exit();
    for (long prec = std::max<long>(work.precision, static_cast<long>(4 * digits) + 64);;
         prec *= 2) {
        BallProduct product(prec);
        const HalfPeriod half = for_each_half_period_term(
            n, [&product](const auto& a) { push_term(product, a); }, work.progress);
        if (half.period == 0) return {};
        flush_leaf(product);
        RealBall unit;
        unit_log(unit, half, product, n, prec);
        if (std::optional<std::string> r = decimal_of(unit, prec, digits)) return std::move(*r);
    }
}

int compare_regulators(const Integer& n, const Integer& m) {
    release_flint_at_thread_exit();
    const PellSolution u = first_period_unit(n);
    const PellSolution v = first_period_unit(m);
    if (u.x == v.x && n * u.y * u.y == m * v.y * v.y) return 0;
    // Distinct units differ, so balls fine enough tell them apart; ln is increasing.
    for (long prec = 128;; prec *= 2) {
        RealBall a, b;
        unit_ball(a, u, n, prec);
        unit_ball(b, v, m, prec);
        if (arb_lt(a.value, b.value) != 0) return -1;
        if (arb_gt(a.value, b.value) != 0) return 1;
    }
}

PellSize pell_size(const Integer& n, const RegulatorWork& work) {
    release_flint_at_thread_exit();
    PellSize size;
    std::optional<std::uint64_t> x_digits, y_digits;
    bool regulator_known = false;
    for (long prec = work.precision;; prec *= 2) {
        BallProduct product(prec);
        const HalfPeriod half = for_each_half_period_term(
            n, [&product](const auto& a) { push_term(product, a); }, work.progress);
        size.root = half.root;
        size.period = half.period;
        if (half.period == 0) return size;
        flush_leaf(product);
        RealBall unit, ln_eta, ln_root_n;
        unit_log(unit, half, product, n, prec);
        // The smallest solution of x^2 - n y^2 = 1 is eta = eps for even T, eps^2 for odd.
        arb_mul_2exp_si(ln_eta.value, unit.value, half.period % 2 == 0 ? 0 : 1);
        set_integer(ln_root_n, n);
        arb_log(ln_root_n.value, ln_root_n.value, prec);
        arb_mul_2exp_si(ln_root_n.value, ln_root_n.value, -1);
        if (!regulator_known) {
            if (std::optional<std::string> r = decimal_of(unit, prec, 18)) {
                size.regulator = std::move(*r);
                regulator_known = true;
            }
        }
        RealBall zero;
        if (!x_digits) x_digits = digits_of(ln_eta, 1, zero, prec);
        if (!y_digits) y_digits = digits_of(ln_eta, -1, ln_root_n, prec);
        // Once the balls are finer than 1 / x, a length still undecided is that of a power of
        // ten, or of a neighbour: counted exactly.
        const double eta_bits = arf_get_d(arb_midref(ln_eta.value), ARF_RND_UP) / std::log(2.0);
        if ((!x_digits || !y_digits) && static_cast<double>(prec) > eta_bits + 64) {
            const PellAnswer exact = solve_pell(n);
            x_digits = decimal_digits(exact.plus.x);
            y_digits = decimal_digits(exact.plus.y);
        }
        if (regulator_known && x_digits && y_digits) break;
    }
    size.x_digits = *x_digits;
    size.y_digits = *y_digits;
    return size;
}

} // namespace contfrac
