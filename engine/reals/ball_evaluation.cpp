// Evaluation in Arb balls, each node from its operands' balls or, where the node is exact,
// from its exact value; then the terms that the whole ball shares.

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <flint/flint.h>

#include "engine/generalized/generalized.hpp"
#include "engine/integers/cores.hpp"
#include "engine/integers/flint_values.hpp"
#include "engine/integers/memory.hpp"
#include "engine/reals/certified.hpp"
#include "engine/reals/e_series.hpp"
#include "engine/reals/log_two.hpp"
#include "engine/reals/pi_series.hpp"
#include "engine/reals/real_value.hpp"

namespace contfrac {
namespace {

using Exact = std::optional<QuadraticIrrational>;

// The precision of the pass that bounds the magnitudes.
constexpr slong magnitude_prec = 64;

[[noreturn]] void out_of_reach() {
    throw ExpressionError{"out of reach: the value would have more than 10^8 digits"};
}

// Whether every point of x has |x| > bound.
bool exceeds(const arb_t x, double bound) {
    RealFloat low;
    arb_get_abs_lbound_arf(low.value, x, magnitude_prec);
    return arf_cmp_d(low.value, bound) > 0;
}

// exp(x) and the like: beyond this many nats the value or its reciprocal has too many digits.
constexpr double max_nats = max_value_bits * 0.6931471805599453;

void exact_ball(arb_t out, const QuadraticIrrational& x, slong prec) {
    FlintInteger p, b, d, q;
    fmpz_set_mpz(p.value, x.p.get_mpz_t());
    fmpz_set_mpz(q.value, x.q.get_mpz_t());
    if (is_rational(x)) {
        arb_fmpz_div_fmpz(out, p.value, q.value, prec);
        return;
    }
    fmpz_set_mpz(b.value, x.b.get_mpz_t());
    fmpz_set_mpz(d.value, x.d.get_mpz_t());
    RealBall t;
    arb_sqrt_fmpz(t.value, d.value, prec);
    arb_mul_fmpz(t.value, t.value, b.value, prec);
    arb_add_fmpz(t.value, t.value, p.value, prec);
    arb_div_fmpz(out, t.value, q.value, prec);
}

void constant_value(arb_t out, NamedConstant c, slong prec) {
    switch (c) {
    case NamedConstant::pi:
        pi_ball(out, prec, static_cast<unsigned>(flint_get_num_threads()));
        break;
    case NamedConstant::e:
        e_ball(out, prec, static_cast<unsigned>(flint_get_num_threads()));
        break;
    case NamedConstant::phi:
        arb_sqrt_ui(out, 5, prec);
        arb_add_ui(out, out, 1, prec);
        arb_mul_2exp_si(out, out, -1);
        break;
    case NamedConstant::euler:
        arb_const_euler(out, prec);
        break;
    case NamedConstant::catalan:
        arb_const_catalan(out, prec);
        break;
    }
}

// The real n-th root, of either sign when n is odd.
void real_root(arb_t out, const arb_t x, ulong n, slong prec) {
    if (n % 2 == 1 && arb_is_negative(x)) {
        arb_neg(out, x);
        arb_root_ui(out, out, n, prec);
        arb_neg(out, out);
        return;
    }
    arb_root_ui(out, x, n, prec);
}

void exp_checked(arb_t out, const arb_t x, slong prec) {
    if (exceeds(x, max_nats)) out_of_reach();
    arb_exp(out, x, prec);
}

// x^y, x and y the operands' balls and ey the exponent's exact value if known.
void power_value(arb_t out, const arb_t x, const arb_t y, const Exact& ey, slong prec) {
    if (ey && is_rational(*ey) && mpz_fits_slong_p(ey->q.get_mpz_t()) != 0) {
        FlintInteger p;
        fmpz_set_mpz(p.value, ey->p.get_mpz_t());
        // |x|^|y| past the bound, or its reciprocal: log2|x| |y| from the ball of x.
        RealBall size;
        arb_abs(size.value, x);
        arb_log(size.value, size.value, magnitude_prec);
        arb_mul(size.value, size.value, y, magnitude_prec);
        if (exceeds(size.value, max_nats)) out_of_reach();
        if (ey->q == 1) {
            arb_pow_fmpz(out, x, p.value, prec);
            return;
        }
        real_root(out, x, mpz_get_ui(ey->q.get_mpz_t()), prec);
        arb_pow_fmpz(out, out, p.value, prec);
        return;
    }
    RealBall size;
    arb_log(size.value, x, magnitude_prec);
    arb_mul(size.value, size.value, y, magnitude_prec);
    if (exceeds(size.value, max_nats)) out_of_reach();
    arb_pow(out, x, y, prec);
}

void call_value(arb_t out, const ExpressionNode& node, const arb_t x, const Exact& exact_x,
                const Exact& n, slong prec) {
    switch (node.function) {
    case MathFunction::sqrt:
        arb_sqrt(out, x, prec);
        return;
    case MathFunction::cbrt:
        real_root(out, x, 3, prec);
        return;
    case MathFunction::root:
        real_root(out, x, mpz_get_ui(n->p.get_mpz_t()), prec); // n checked exactly
        return;
    case MathFunction::exp:
        exp_checked(out, x, prec);
        return;
    case MathFunction::log:
        if (exact_x && *exact_x == QuadraticIrrational{2, 0, 1, 1})
            log_two_ball(out, prec, static_cast<unsigned>(flint_get_num_threads()));
        else
            arb_log(out, x, prec);
        return;
    case MathFunction::sin:
        arb_sin(out, x, prec);
        return;
    case MathFunction::cos:
        arb_cos(out, x, prec);
        return;
    case MathFunction::tan:
        arb_tan(out, x, prec);
        return;
    case MathFunction::asin:
        arb_asin(out, x, prec);
        return;
    case MathFunction::acos:
        arb_acos(out, x, prec);
        return;
    case MathFunction::atan:
        arb_atan(out, x, prec);
        return;
    case MathFunction::sinh:
    case MathFunction::cosh:
        if (exceeds(x, max_nats)) out_of_reach();
        (node.function == MathFunction::sinh ? arb_sinh : arb_cosh)(out, x, prec);
        return;
    case MathFunction::tanh:
        arb_tanh(out, x, prec);
        return;
    case MathFunction::gamma: {
        // gamma(x) of about x log2 x bits: lgamma bounds it before any digit of gamma.
        if (arb_is_positive(x) && exceeds(x, 1e6)) {
            RealBall size;
            arb_lgamma(size.value, x, magnitude_prec);
            if (exceeds(size.value, max_nats)) out_of_reach();
        }
        arb_gamma(out, x, prec);
        return;
    }
    case MathFunction::zeta:
        arb_zeta(out, x, prec);
        return;
    }
}

// The value of a rule's continued fraction at prec bits: p_n/q_n with the proven radius, or a
// ball of every real when no enclosure is finite.
void rule_ball(arb_t out, const GeneralizedRule& rule, slong prec) {
    RuleCertificate c;
    try {
        c = certify_rule(rule);
    } catch (const RuleError& e) {
        throw ExpressionError{e.message};
    }
    if (!c.proven && !c.exact) throw ExpressionError{c.refusal};
    const RuleEnclosure x =
        enclose_rule(rule, c, prec + 16, static_cast<unsigned>(flint_get_num_threads()));
    if (x.radius_mantissa < 0) {
        arb_indeterminate(out);
        return;
    }
    FlintInteger p, q;
    fmpz_set_mpz(p.value, x.at.p.get_mpz_t());
    fmpz_set_mpz(q.value, x.at.q.get_mpz_t());
    arb_fmpz_div_fmpz(out, p.value, q.value, prec);
    if (x.radius_mantissa == 0) return;
    FlintInteger m;
    fmpz_set_mpz(m.value, x.radius_mantissa.get_mpz_t());
    RealFloat radius;
    arf_set_fmpz(radius.value, m.value);
    arf_mul_2exp_si(radius.value, radius.value, x.radius_exponent);
    mag_t r;
    mag_init(r);
    arf_get_mag(r, radius.value);
    arb_add_error_mag(out, r);
    mag_clear(r);
}

// The value of every node at prec bits, the root's in out.
void evaluate(arb_t out, const Expression& e, const std::vector<Exact>& exact, slong prec) {
    std::vector<RealBall> value(e.nodes.size());
    for (std::size_t i = 0; i < e.nodes.size(); ++i) {
        const ExpressionNode& node = e.nodes[i];
        arb_ptr v = value[i].value;
        if (exact[i]) {
            exact_ball(v, *exact[i], prec);
            continue;
        }
        const arb_srcptr x = value[node.first].value;
        const arb_srcptr y = value[node.second].value;
        switch (node.kind) {
        case ExpressionKind::number: // exact always
            break;
        case ExpressionKind::constant:
            constant_value(v, node.constant, prec);
            break;
        case ExpressionKind::variable:
            throw ExpressionError{"the variable 'x' has no value here"};
        case ExpressionKind::continued_fraction:
            rule_ball(v, e.rules[node.rule], prec);
            break;
        case ExpressionKind::negate:
            arb_neg(v, x);
            break;
        case ExpressionKind::add:
            arb_add(v, x, y, prec);
            break;
        case ExpressionKind::subtract:
            arb_sub(v, x, y, prec);
            break;
        case ExpressionKind::multiply:
            arb_mul(v, x, y, prec);
            break;
        case ExpressionKind::divide:
            arb_div(v, x, y, prec);
            break;
        case ExpressionKind::power: {
            const ExpressionNode& base = e.nodes[node.first];
            if (base.kind == ExpressionKind::constant && base.constant == NamedConstant::e)
                exp_checked(v, y, prec);
            else
                power_value(v, x, y, exact[node.second], prec);
            break;
        }
        case ExpressionKind::call:
            call_value(v, node, x, exact[node.first], exact[node.second], prec);
            break;
        }
        if (!arb_is_finite(v)) continue;
        // A value past 2^max_value_bits has an integer part of more than 10^8 digits.
        RealFloat low;
        arb_get_abs_lbound_arf(low.value, v, magnitude_prec);
        if (arf_cmpabs_2exp_si(low.value, static_cast<slong>(max_value_bits)) > 0) out_of_reach();
    }
    arb_set(out, value.back().value);
}

} // namespace

void check_reach(const Expression& expression) {
    if (expression.nodes.empty()) return;
    const std::vector<Exact> exact = exact_nodes(expression);
    RealBall rough;
    evaluate(rough.value, expression, exact, magnitude_prec);
}

std::size_t for_each_certified_term(const Expression& expression, std::size_t count,
                                    const std::function<void(const Integer& a)>& on,
                                    long start_bits, const StepReport& report) {
    if (expression.nodes.empty() || count == 0) return 0;
    const std::vector<Exact> exact = exact_nodes(expression);
    // A first pass at low precision bounds every magnitude, and the value's size in bits.
    RealBall rough;
    evaluate(rough.value, expression, exact, magnitude_prec);
    double size_bits = 0;
    if (arb_is_finite(rough.value) && !arb_contains_zero(rough.value)) {
        RealFloat low;
        arb_get_abs_lbound_arf(low.value, rough.value, magnitude_prec);
        size_bits = std::fabs(static_cast<double>(arf_abs_bound_lt_2exp_si(low.value)));
    }
    // 3.5 bits a term, as for almost every real (Levy), and twice the size for the integer part
    // or the leading zeros; the cap allows three doublings beyond the estimate.
    const double estimate = std::min(3.5 * static_cast<double>(count) + 2 * size_bits + 64, 0x1p58);
    const slong start =
        start_bits > 0 ? static_cast<slong>(start_bits) : static_cast<slong>(estimate);
    const slong cap = std::max<slong>(8 * static_cast<slong>(estimate), 4096);
    return static_cast<std::size_t>(certify_terms(
        count, std::min(start, cap), cap,
        [&](RealBall& x, slong prec) { evaluate(x.value, expression, exact, prec + 32); },
        [&](const fmpz* terms, slong from, slong n) {
            Integer a;
            for (slong i = from; i < n; ++i) {
                fmpz_get_mpz(a.get_mpz_t(), terms + i);
                on(a);
            }
        },
        report));
}

namespace {

// The digits of v > 0 with the point placed for v 10^-shift: "1.25", "0.00125", "12500".
std::string placed(const Integer& v, long shift) {
    std::string d = v.get_str();
    if (shift <= 0) return d + std::string(static_cast<std::size_t>(-shift), '0');
    const auto k = static_cast<std::size_t>(shift);
    if (k >= d.size()) return "0." + std::string(k - d.size(), '0') + d;
    return d.substr(0, d.size() - k) + "." + d.substr(d.size() - k);
}

Integer power_of_ten(long k) {
    Integer p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(k));
    return p;
}

// The number of decimal digits of v > 0.
long digit_count(const Integer& v) {
    long d = static_cast<long>(mpz_sizeinbase(v.get_mpz_t(), 10));
    if (d > 1 && v < power_of_ten(d - 1)) --d;
    return d;
}

} // namespace

std::optional<std::string> certified_digits(const Expression& expression, std::size_t digits,
                                            const StepReport& report) {
    if (expression.nodes.empty() || digits == 0) return std::nullopt;
    const auto wanted = static_cast<long>(digits);
    const std::vector<Exact> exact = exact_nodes(expression);
    if (exact.back() && is_rational(*exact.back())) {
        const QuadraticIrrational& x = *exact.back();
        if (x.p == 0) return std::string("0");
        const Integer p = abs(x.p);
        const Integer q = abs(x.q);
        // floor(|x| 10^k) with exactly wanted digits, k from the sizes and then corrected.
        long k = wanted - 1 - (digit_count(p) - digit_count(q));
        for (;;) {
            const Integer num = k >= 0 ? Integer(p * power_of_ten(k)) : p;
            const Integer den = k >= 0 ? q : Integer(q * power_of_ten(-k));
            const Integer v = num / den;
            const long d = digit_count(v);
            if (v != 0 && d == wanted) return (sgn(x.p) * sgn(x.q) < 0 ? "-" : "") + placed(v, k);
            k += wanted - (v == 0 ? 0 : d);
        }
    }
    RealBall rough;
    evaluate(rough.value, expression, exact, magnitude_prec);
    double size_bits = 0;
    if (arb_is_finite(rough.value) && !arb_contains_zero(rough.value)) {
        RealFloat low;
        arb_get_abs_lbound_arf(low.value, rough.value, magnitude_prec);
        size_bits = std::fabs(static_cast<double>(arf_abs_bound_lt_2exp_si(low.value)));
    }
    const auto start =
        static_cast<slong>(static_cast<double>(digits) * 3.3219280948873623 + size_bits + 64);
    const slong cap = 8 * start;
    for (slong prec = start;; prec = std::min(2 * prec, cap)) {
        report_step(report, WorkStep{StepKind::ball, static_cast<std::uint64_t>(prec), 1});
        RealBall x;
        evaluate(x.value, expression, exact, prec + 32);
        if (arb_is_finite(x.value) && !arb_contains_zero(x.value)) {
            const bool negative = arb_is_negative(x.value) != 0;
            arb_abs(x.value, x.value);
            // |x| 10^k has wanted digits before its point: k from the midpoint's size.
            RealBall t;
            arb_log_base_ui(t.value, x.value, 10, magnitude_prec);
            const double e10 = std::floor(arf_get_d(arb_midref(t.value), ARF_RND_DOWN));
            long k = wanted - 1 - static_cast<long>(e10);
            for (int tries = 0; tries < 3; ++tries) {
                RealBall scaled, ten;
                arb_set_ui(ten.value, 10);
                FlintInteger kk;
                fmpz_set_si(kk.value, std::labs(k));
                arb_pow_fmpz(ten.value, ten.value, kk.value, prec + 64);
                if (k >= 0)
                    arb_mul(scaled.value, x.value, ten.value, prec + 64);
                else
                    arb_div(scaled.value, x.value, ten.value, prec + 64);
                RealFloat lo, hi;
                arb_get_lbound_arf(lo.value, scaled.value, prec + 64);
                arb_get_ubound_arf(hi.value, scaled.value, prec + 64);
                FlintInteger a, b;
                arf_get_fmpz(a.value, lo.value, ARF_RND_FLOOR);
                arf_get_fmpz(b.value, hi.value, ARF_RND_FLOOR);
                if (!fmpz_equal(a.value, b.value)) break;
                Integer v;
                fmpz_get_mpz(v.get_mpz_t(), a.value);
                const long d = v == 0 ? 0 : digit_count(v);
                if (d == wanted) return (negative ? "-" : "") + placed(v, k);
                k += wanted - d;
            }
        }
        if (prec >= cap) return std::nullopt;
    }
}

std::string convergence_shortfall(const Expression& expression, long bits) {
    for (const GeneralizedRule& rule : expression.rules) {
        try {
            const RuleCertificate c = certify_rule(rule);
            if (!c.proven) continue;
            const RuleEnclosure x = enclose_rule(rule, c, bits);
            if (!x.reached) return print_generalized_rule(rule) + ": " + x.why;
        } catch (const RuleError&) {
        }
    }
    return {};
}

void set_ball_threads(unsigned threads) {
    // No more than the cores the process may run on: more would only take turns.
    const unsigned wanted = std::min(std::max(threads, 1U), usable_cores());
    // FLINT's pool waits for each thread it starts to say it is ready, and never sees one
    // that could not start: under RLIMIT_AS, where each stack takes its 8 MiB of address
    // space, flint_set_num_threads would wait for ever.  It is given the threads that can
    // be started here, all at once, each ended and joined before it starts its own.  Under
    // RLIMIT_AS they leave room for two stacks more: glibc keeps the stacks of the joined
    // threads mapped for FLINT's to take, and threads that just fit left none for the
    // command's own thread and the balls' first megabyte.
    std::size_t room = wanted;
    if (const std::optional<std::uint64_t> left = address_space_left()) {
        constexpr std::uint64_t stack = (std::uint64_t{8} << 20) + 4096; // and its guard page
        const std::uint64_t stacks = *left / stack;
        room =
            static_cast<std::size_t>(std::min<std::uint64_t>(stacks > 2 ? stacks - 2 : 0, wanted));
    }
    std::vector<std::thread> started;
    try {
        while (started.size() + 1 < wanted && started.size() < room)
            started.emplace_back([] {});
    } catch (const std::system_error&) {
    }
    const auto startable = static_cast<unsigned>(started.size() + 1);
    for (std::thread& thread : started)
        thread.join();
    flint_set_num_threads(static_cast<int>(std::min(wanted, startable)));
}

} // namespace contfrac
