// Exact evaluation over Q and Q(sqrt d): each node's value when the rules reach it, the domain
// errors they find, and the sizes that put a value out of reach.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/generalized/generalized.hpp"
#include "engine/reals/real_value.hpp"

namespace contfrac {
namespace {

using Exact = std::optional<QuadraticIrrational>;

constexpr double limit_bits = max_value_bits;

[[noreturn]] void out_of_reach() {
    throw ExpressionError{"out of reach: the value would have more than 10^8 digits"};
}

[[noreturn]] void domain_error(const std::string& what) {
    throw ExpressionError{what};
}

// Zero counts as one bit, because mpz_sizeinbase returns 1 for it.
double bits_of(const Integer& n) {
    return static_cast<double>(mpz_sizeinbase(n.get_mpz_t(), 2));
}

// The size of x, the largest of its parts in bits.
double size_of(const QuadraticIrrational& x) {
    return std::max({bits_of(x.p), bits_of(x.b), bits_of(x.d), bits_of(x.q)});
}

// log2 of the largest part of x, closely: the size of x^n is about n times it.
double log2_size(const QuadraticIrrational& x) {
    double size = 0;
    for (const Integer* part : {&x.p, &x.b, &x.d, &x.q}) {
        // A zero part has mantissa 0, whose logarithm is minus infinity; it adds nothing to the
        // size.
        if (sgn(*part) == 0) continue;
        long exponent = 0;
        const double mantissa = mpz_get_d_2exp(&exponent, part->get_mpz_t());
        // |mantissa| lies in [0.5, 1), so 8 = 0.5 2^4 gives 4 - 1 = 3, where bits_of gives 4.
        size = std::max(size, static_cast<double>(exponent) + std::log2(std::fabs(mantissa)));
    }
    return size;
}

// Passes an empty value through and throws on one that is too large. The result refers to the
// argument, so a temporary must be copied out within the same full expression, as the callers here
// do.
const Exact& checked(const Exact& x) {
    if (x && size_of(*x) > limit_bits + 64) out_of_reach();
    return x;
}

// Counts on x being in lowest terms with q > 0: 4/2 would not pass.
bool is_integer(const Exact& x) {
    return x && is_rational(*x) && x->q == 1;
}

// An unknown x equals nothing, so false does not prove that the values differ.
bool equals(const Exact& x, long v) {
    return is_integer(x) && x->p == v;
}

// |x| of a rational, as a double (infinite when huge).
double magnitude(const QuadraticIrrational& x) {
    mpq_class r(x.p, x.q);
    return std::fabs(r.get_d());
}

// exp, sinh and cosh of an exact x beyond this many nats are out of reach either way.
void check_exponential(const Exact& x) {
    // An irrational or unknown x passes; the ball evaluation repeats the test on its ball.
    if (x && is_rational(*x) && magnitude(*x) > limit_bits * std::log(2.0)) out_of_reach();
}

// The k-th root of the rational x >= 0 when it is rational.
Exact rational_root(const QuadraticIrrational& x, unsigned long k) {
    // A fraction in lowest terms is a k-th power only when both its parts are: for k = 3, 8/27
    // gives 2/3, while 2/27 stops at the numerator.
    Integer num, den;
    if (mpz_root(num.get_mpz_t(), x.p.get_mpz_t(), k) == 0) return std::nullopt;
    if (mpz_root(den.get_mpz_t(), x.q.get_mpz_t(), k) == 0) return std::nullopt;
    return rational_value(num, den);
}

// x^n for an integer n, the size bounded before it is computed.
Exact integer_power(const QuadraticIrrational& x, const Integer& n) {
    // Zero is settled first: a negative power would divide by it, and 0^0 is taken as 1.
    if (sign(x) == 0) {
        if (n < 0) domain_error("division by zero");
        return rational_value(n == 0 ? 1 : 0, 1);
    }
    // Powers of 1 and -1 never grow, so they are answered before the size test, which would refuse
    // (-1)^(10^20) for its 67-bit exponent.
    if (is_rational(x) && abs(x.p) == 1 && x.q == 1)
        return rational_value(mpz_odd_p(n.get_mpz_t()) != 0 ? x.p : Integer(1), 1);
    // A negative n counts by its absolute value, since the reciprocal is as large. 2^(10^9) would
    // need 10^9 bits, where 10^8 digits are about 3.3 10^8, and is refused without being computed.
    if (bits_of(n) > 40 || log2_size(x) * std::fabs(n.get_d()) > limit_bits + 64) out_of_reach();
    return checked(power(x, n));
}

// The real n-th root of an exact x (n >= 1), when the rules find it exact.
Exact real_root(const QuadraticIrrational& x, unsigned long n) {
    const int s = sign(x);
    if (s < 0 && n % 2 == 0) domain_error("an even root of a negative number");
    if (n == 1) return x;
    if (!is_rational(x)) return std::nullopt;
    // Only odd n reaches this point with x < 0, so the root is taken of -x and its sign turned
    // back: the cube root of -8/27 is -2/3.
    const QuadraticIrrational magnitude_of_x = s < 0 ? negate(x) : x;
    // sqrt(p/q) = sqrt(p q) / q, so a square root of a rational is always exact: sqrt(2/3) =
    // sqrt(6) / 3.
    if (n == 2) return quadratic_value(0, 1, x.p * x.q, x.q);
    Exact r = rational_root(magnitude_of_x, n);
    if (r && s < 0) r = negate(*r);
    return r;
}

// x^y for exact x and y.
Exact exact_power(const QuadraticIrrational& x, const QuadraticIrrational& y) {
    if (!is_rational(y)) {
        if (sign(x) < 0) domain_error("a negative number to an irrational power");
        return std::nullopt;
    }
    // Integer exponents go first, as they alone allow any exact base, irrational or negative.
    if (y.q == 1) return integer_power(x, y.p);
    // y = p/q with q >= 2: x^y = (x^(1/q))^p, a real root when q is odd.
    if (sign(x) < 0 && mpz_even_p(y.q.get_mpz_t()) != 0)
        domain_error("a negative number to a power with an even denominator");
    if (!is_rational(x) || mpz_fits_ulong_p(y.q.get_mpz_t()) == 0) return std::nullopt;
    // The root comes before the power, which keeps the numbers small and the sign right:
    // (-8)^(2/3) takes -2, then 4. With q = 2 the root may be irrational, and 2^(3/2) becomes
    // sqrt(2)^3.
    const Exact root = real_root(x, mpz_get_ui(y.q.get_mpz_t()));
    if (!root) return std::nullopt;
    return integer_power(*root, y.p);
}

// Here x is the first operand and n the second, which only root reads. An empty result means that
// no rule gives an exact value, and the balls take over; apart from the check of n, errors are
// thrown only for an x known exactly.
Exact exact_call(const ExpressionNode& node, const Exact& x, const Exact& n) {
    switch (node.function) {
    case MathFunction::sqrt:
        if (x && sign(*x) < 0) domain_error("sqrt of a negative number");
        return x ? real_root(*x, 2) : std::nullopt;
    case MathFunction::cbrt:
        return x ? real_root(*x, 3) : std::nullopt;
    case MathFunction::root: {
        // Tested even when x is unknown, because call_value later reads n->p without a test of its
        // own.
        if (!is_integer(n) || n->p < 1 || mpz_fits_ulong_p(n->p.get_mpz_t()) == 0)
            domain_error("root(x, n) needs n a positive integer below 2^64");
        return x ? real_root(*x, mpz_get_ui(n->p.get_mpz_t())) : std::nullopt;
    }
    case MathFunction::exp:
        check_exponential(x);
        // At any other algebraic argument exp is transcendental, so 0 is its one exact case. The
        // same holds for the trigonometric and hyperbolic functions below and their inverses, with
        // 1 in place of 0 for log and acos.
        return equals(x, 0) ? rational_value(1, 1) : Exact{};
    case MathFunction::sinh:
    case MathFunction::cosh:
        check_exponential(x);
        if (!equals(x, 0)) return std::nullopt;
        return rational_value(node.function == MathFunction::cosh ? 1 : 0, 1);
    case MathFunction::log:
        if (x && sign(*x) <= 0) domain_error("log of a number <= 0");
        return equals(x, 1) ? rational_value(0, 1) : Exact{};
    case MathFunction::sin:
    case MathFunction::tan:
    case MathFunction::atan:
    case MathFunction::tanh:
        return equals(x, 0) ? rational_value(0, 1) : Exact{};
    case MathFunction::cos:
        return equals(x, 0) ? rational_value(1, 1) : Exact{};
    case MathFunction::asin:
    case MathFunction::acos: {
        // The signs of x - 1 and x + 1 decide exactly, even for an irrational x just outside the
        // interval. The dereferences count on a rational always combining with x.
        if (x && (sign(*subtract(*x, rational_value(1, 1))) > 0 ||
                  sign(*add(*x, rational_value(1, 1))) < 0))
            domain_error(std::string(function_name(node.function)) +
                         " of a number outside [-1, 1]");
        if (node.function == MathFunction::asin)
            return equals(x, 0) ? rational_value(0, 1) : Exact{};
        return equals(x, 1) ? rational_value(0, 1) : Exact{};
    }
    case MathFunction::gamma: {
        if (!is_integer(x)) return std::nullopt;
        if (x->p <= 0) domain_error("gamma has a pole at every integer <= 0");
        // gamma(n) = (n - 1)!, of about lgamma(n) / ln 10 digits.
        if (mpz_fits_ulong_p(x->p.get_mpz_t()) == 0 ||
            std::lgamma(x->p.get_d()) / std::log(10.0) > max_value_digits)
            out_of_reach();
        // x >= 1 here, so the argument never falls below 0: gamma(1) = 0! = 1 and gamma(5) = 4! =
        // 24.
        Integer f;
        mpz_fac_ui(f.get_mpz_t(), mpz_get_ui(x->p.get_mpz_t()) - 1);
        return rational_value(f, 1);
    }
    case MathFunction::zeta:
        if (equals(x, 1)) domain_error("zeta has a pole at 1");
        if (equals(x, 0)) return rational_value(-1, 2);
        // The trivial zeros -2, -4, ...
        if (is_integer(x) && x->p < 0 && mpz_even_p(x->p.get_mpz_t()) != 0)
            return rational_value(0, 1);
        // The rest is left to the balls, even rational values such as zeta(-1) = -1/12.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::vector<Exact> exact_nodes(const Expression& expression) {
    std::vector<Exact> value(expression.nodes.size());
    for (std::size_t i = 0; i < expression.nodes.size(); ++i) {
        const ExpressionNode& node = expression.nodes[i];
        const Exact none;
        const Exact& x = node.kind == ExpressionKind::number ||
                                 node.kind == ExpressionKind::constant ||
                                 node.kind == ExpressionKind::variable
                             ? none
                             : value[node.first];
        const Exact& y = value[node.second];
        Exact& v = value[i];
        switch (node.kind) {
        case ExpressionKind::number:
            v = checked(rational_value(node.number.num, node.number.den));
            break;
        case ExpressionKind::constant:
            if (node.constant == NamedConstant::phi) v = quadratic_value(1, 1, 5, 2);
            break;
        case ExpressionKind::variable:
            break;
        case ExpressionKind::negate:
            if (x) v = negate(*x);
            break;
        case ExpressionKind::add:
            if (x && y) v = checked(add(*x, *y));
            break;
        case ExpressionKind::subtract:
            if (x && y) v = checked(subtract(*x, *y));
            break;
        case ExpressionKind::multiply:
            if (x && y) v = checked(multiply(*x, *y));
            break;
        case ExpressionKind::divide:
            if (y && sign(*y) == 0) domain_error("division by zero");
            if (x && y) v = checked(divide(*x, *y));
            break;
        case ExpressionKind::power: {
            const ExpressionNode& base = expression.nodes[node.first];
            if (base.kind == ExpressionKind::constant && base.constant == NamedConstant::e) {
                check_exponential(y); // e^y is exp(y)
                if (equals(y, 0)) v = rational_value(1, 1);
            } else if (x && y) {
                v = exact_power(*x, *y);
            } else if (x && !y && sign(*x) < 0) {
                domain_error("a negative number to an irrational power");
            } else if (!x && is_integer(y) && bits_of(y->p) > 40) {
                out_of_reach();
            }
            break;
        }
        case ExpressionKind::call:
            v = exact_call(node, x, y);
            break;
        case ExpressionKind::continued_fraction: {
            // A rule that cannot be shown to converge, or whose b(n) or q_n vanish, is refused
            // here, before any digit; a fraction that ends (a(k) = 0) is its rational value.
            RuleCertificate c;
            try {
                c = certify_rule(expression.rules[node.rule]);
            } catch (const RuleError& e) {
                throw ExpressionError{e.message};
            }
            if (c.exact)
                v = rational_value(c.exact->get_num(), c.exact->get_den());
            else if (!c.proven)
                throw ExpressionError{c.refusal};
            break;
        }
        }
    }
    return value;
}

std::optional<QuadraticIrrational> exact_value(const Expression& expression) {
    std::vector<Exact> value = exact_nodes(expression);
    if (value.empty()) return std::nullopt;
    // The root is the last node; an error in any node has already been thrown by exact_nodes.
    return std::move(value.back());
}

} // namespace contfrac
