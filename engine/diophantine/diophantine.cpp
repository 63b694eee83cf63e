#include "engine/diophantine/diophantine.hpp"

#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/integers/flint_values.hpp"
#include "engine/pell/pell_equation.hpp"

namespace contfrac {

// "3x - 2y + 5", the linear form p x + q y + r; "0" when it is nothing.
std::string linear_text(const Integer& p, const Integer& q, const Integer& r) {
    std::string out;
    auto term = [&](const Integer& v, const char* name) {
        if (v == 0) return;
        out += out.empty() ? (v < 0 ? "-" : "") : (v < 0 ? " - " : " + ");
        const Integer m = abs(v);
        if (m != 1 || *name == '\0') out += m.get_str();
        out += name;
    };
    term(p, "x");
    term(q, "y");
    term(r, "");
    return out.empty() ? "0" : out;
}

std::string map_text(const AffineMap& m) {
    return "(x, y) -> (" + linear_text(m.p, m.q, m.k) + ", " + linear_text(m.r, m.s, m.l) + ")";
}

namespace {

// Work bounds: the values scanned in one range, and the size past which a number is factored
// only as far as its small primes go.
constexpr unsigned long max_scan = 20'000'000;
constexpr std::size_t fully_factored_bits = 160;
constexpr long smooth_bits = 48;
// An ellipse with more values of y than this is solved by Cornacchia, not scanned.
constexpr unsigned long scanned_ellipse = 4096;

Integer floor_div(const Integer& a, const Integer& b) {
    Integer q;
    mpz_fdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return q;
}

Integer ceil_div(const Integer& a, const Integer& b) {
    Integer q;
    mpz_cdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return q;
}

bool divides(const Integer& d, const Integer& n) {
    return mpz_divisible_p(n.get_mpz_t(), d.get_mpz_t()) != 0;
}

Integer mod(const Integer& a, const Integer& m) { // 0 <= r < |m|
    Integer r;
    mpz_mod(r.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t());
    return r;
}

Integer gcd(const Integer& a, const Integer& b) {
    Integer g;
    mpz_gcd(g.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return g;
}

// The root of n >= 0 when it is a perfect square.
std::optional<Integer> exact_root(const Integer& n) {
    if (n < 0 || mpz_perfect_square_p(n.get_mpz_t()) == 0) return std::nullopt;
    return sqrt(n);
}

void check_scan(const Integer& count, const std::string& what) {
    if (count > max_scan)
        throw OutOfReach{what + ": " + count.get_str() + " values, more than " +
                         std::to_string(max_scan) + " to scan"};
}

// n >= 1 in primes, or OutOfReach naming it: a number of more than fully_factored_bits bits is
// split only as far as its primes of about smooth_bits bits, and must be left a prime.
std::vector<PrimePower> factor_within(const Integer& n) {
    FlintInteger value;
    fmpz_set_mpz(value.value, n.get_mpz_t());
    FlintFactors factors;
    if (mpz_sizeinbase(n.get_mpz_t(), 2) <= fully_factored_bits) {
        fmpz_factor(factors.value, value.value);
    } else {
        fmpz_factor_smooth(factors.value, value.value, smooth_bits, -1);
        const slong last = factors.value->num - 1;
        if (last >= 0 && fmpz_is_probabprime(factors.value->p + last) == 0)
            throw OutOfReach{"could not factor " + n.get_str()};
    }
    std::vector<PrimePower> out(static_cast<std::size_t>(factors.value->num));
    for (std::size_t i = 0; i < out.size(); ++i) {
        fmpz_get_mpz(out[i].p.get_mpz_t(), factors.value->p + i);
        out[i].e = factors.value->exp[i];
    }
    return out;
}

std::vector<Integer> positive_divisors(const Integer& n) {
    std::vector<Integer> out{Integer(1)};
    for (const PrimePower& f : factor_within(n)) {
        const std::size_t size = out.size();
        Integer power = 1;
        for (unsigned long e = 1; e <= f.e; ++e) {
            power *= f.p;
            for (std::size_t i = 0; i < size; ++i)
                out.push_back(out[i] * power);
        }
        check_scan(Integer(static_cast<unsigned long>(out.size())),
                   "the divisors of " + n.get_str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// x = m11 X + m12 Y, y = m21 X + m22 Y, of determinant 1: a change of unknowns that keeps the
// integer solutions one for one.
struct Unimodular {
    Integer m11 = 1, m12 = 0, m21 = 0, m22 = 1;
};

QuadraticEquation substituted(const QuadraticEquation& q, const Unimodular& m) {
    QuadraticEquation r;
    r.a = q.a * m.m11 * m.m11 + q.b * m.m11 * m.m21 + q.c * m.m21 * m.m21;
    r.b = 2 * q.a * m.m11 * m.m12 + q.b * (m.m11 * m.m22 + m.m12 * m.m21) + 2 * q.c * m.m21 * m.m22;
    r.c = q.a * m.m12 * m.m12 + q.b * m.m12 * m.m22 + q.c * m.m22 * m.m22;
    r.d = q.d * m.m11 + q.e * m.m21;
    r.e = q.d * m.m12 + q.e * m.m22;
    r.f = q.f;
    return r;
}

Point mapped(const Unimodular& m, const Point& p) {
    return {m.m11 * p.x + m.m12 * p.y, m.m21 * p.x + m.m22 * p.y};
}

Unimodular inverse(const Unimodular& m) {
    return {m.m22, -m.m12, -m.m21, m.m11};
}

// T in the unknowns (X, Y) as a map of (x, y) = M (X, Y): M T M^-1.
AffineMap conjugated(const Unimodular& m, const AffineMap& t) {
    const Unimodular n = inverse(m);
    // A = [[p, q], [r, s]]: M A N, and the shift M (k, l).
    const Integer p = t.p * n.m11 + t.q * n.m21, q = t.p * n.m12 + t.q * n.m22;
    const Integer r = t.r * n.m11 + t.s * n.m21, s = t.r * n.m12 + t.s * n.m22;
    return {m.m11 * p + m.m12 * r, m.m11 * q + m.m12 * s, m.m11 * t.k + m.m12 * t.l,
            m.m21 * p + m.m22 * r, m.m21 * q + m.m22 * s, m.m21 * t.k + m.m22 * t.l};
}

PolynomialFamily mapped(const Unimodular& m, const PolynomialFamily& f) {
    PolynomialFamily r;
    for (std::size_t i = 0; i < 3; ++i) {
        r.x[i] = m.m11 * f.x[i] + m.m12 * f.y[i];
        r.y[i] = m.m21 * f.x[i] + m.m22 * f.y[i];
    }
    return r;
}

// "2t^2 - t + 3", a polynomial in t.
std::string polynomial_text(const std::array<Integer, 3>& c) {
    std::string out;
    const char* names[3] = {"", "t", "t^2"};
    for (std::size_t k = 3; k-- > 0;) {
        const Integer& v = c[k];
        if (v == 0) continue;
        out += out.empty() ? (v < 0 ? "-" : "") : (v < 0 ? " - " : " + ");
        const Integer m = abs(v);
        if (m != 1 || k == 0) out += m.get_str();
        out += names[k];
    }
    return out.empty() ? "0" : out;
}

std::string point_text(const Point& p) {
    return "(" + p.x.get_str() + ", " + p.y.get_str() + ")";
}

std::string family_text(const PolynomialFamily& f) {
    return "x = " + polynomial_text(f.x) + ", y = " + polynomial_text(f.y);
}

// The integer points of alpha x + beta y + gamma = 0, (alpha, beta) != (0, 0): none, or
// x = x0 + (beta/g) t, y = y0 - (alpha/g) t with g = gcd, shifted so that 0 <= x0 < |beta/g|
// (y0 = 0 when beta = 0), and the direction with x, else y, increasing.
std::optional<PolynomialFamily> line_family(const Integer& alpha, const Integer& beta,
                                            const Integer& gamma) {
    Integer g, u, v;
    mpz_gcdext(g.get_mpz_t(), u.get_mpz_t(), v.get_mpz_t(), alpha.get_mpz_t(), beta.get_mpz_t());
    if (!divides(g, gamma)) return std::nullopt;
    const Integer times = -gamma / g;
    Integer x0 = u * times, y0 = v * times;
    Integer step_x = beta / g, step_y = -alpha / g;
    if (step_x < 0 || (step_x == 0 && step_y < 0)) {
        step_x = -step_x;
        step_y = -step_y;
    }
    const Integer shift = step_x != 0 ? floor_div(x0, step_x) : floor_div(y0, step_y);
    x0 -= shift * step_x;
    y0 -= shift * step_y;
    return PolynomialFamily{{x0, step_x, 0}, {y0, step_y, 0}};
}

void sort_points(std::vector<Point>& points) {
    std::sort(points.begin(), points.end(), listed_before);
    points.erase(std::unique(points.begin(), points.end()), points.end());
}

void add_step(DiophantineAnswer& a, bool steps, const std::string& line) {
    if (steps) a.steps.push_back(line);
}

// d x + e y + f = 0.
void solve_linear(DiophantineAnswer& a, bool steps) {
    const QuadraticEquation& q = a.equation;
    a.conic = ConicCase::degenerate;
    a.factored = linear_text(q.d, q.e, q.f) + " = 0";
    if (q.d == 0 && q.e == 0) {
        a.every_pair = q.f == 0;
        add_step(a, steps,
                 q.f == 0 ? "0 = 0: every pair (x, y) solves it"
                          : q.f.get_str() + " = 0 is false: no pair solves it");
        return;
    }
    const Integer g = gcd(q.d, q.e);
    add_step(a, steps,
             "a linear equation: gcd(" + q.d.get_str() + ", " + q.e.get_str() +
                 ") = " + g.get_str() + (divides(g, q.f) ? " divides " : " does not divide ") +
                 q.f.get_str());
    if (auto f = line_family(q.d, q.e, q.f)) {
        add_step(a, steps, "by Euclid's algorithm: " + family_text(*f));
        a.families.push_back(std::move(*f));
    }
}

} // namespace

std::vector<Point> norm_form_solutions(const Integer& k, const Integer& n) {
    std::vector<Point> out;
    if (n == 0) return {{Integer(0), Integer(0)}};
    // Every solution is g (U', V') with gcd(U', V') = 1 and U'^2 + k V'^2 = m = n / g^2.
    std::vector<PrimePower> factors = factor_within(n);
    std::vector<unsigned long> h(factors.size(), 0); // g = product of p_i^h_i, 2 h_i <= e_i
    for (;;) {
        Integer g = 1;
        for (std::size_t i = 0; i < factors.size(); ++i)
            for (unsigned long j = 0; j < h[i]; ++j)
                g *= factors[i].p;
        const Integer m = n / (g * g);
        if (m == 1) out.push_back({g, Integer(0)});
        if (m == 1 && k == 1) out.push_back({Integer(0), g});
        // A primitive solution has gcd(V', m) = 1 and U' = r V' (mod m) for a root r of
        // r^2 = -k (mod m); Euclid's remainders of (m, r), or of (m, m - r), fall below sqrt m
        // at U', and V' = sqrt((m - U'^2) / k) (Cornacchia).  For k = 1 the roots r and m - r
        // give (U', V') and (V', U') alike: both are taken.
        std::vector<Integer> roots;
        try {
            roots = square_roots_modulo(mod(Integer(-k), m), m);
        } catch (const TooManyRoots&) {
            throw OutOfReach{"too many roots of " + Integer(-k).get_str() + " modulo " +
                             m.get_str()};
        }
        check_scan(Integer(static_cast<unsigned long>(roots.size())),
                   "the roots of " + Integer(-k).get_str() + " modulo " + m.get_str());
        for (const Integer& r : roots) {
            if (m == 1) break;
            Integer top = m, low = r;
            while (low * low > m) {
                Integer next = top % low;
                top = std::move(low);
                low = std::move(next);
            }
            const Integer rest = m - low * low;
            if (!divides(k, rest)) continue;
            const std::optional<Integer> v = exact_root(Integer(rest / k));
            if (!v || *v == 0) continue;
            out.push_back({g * low, g * *v});
            if (k == 1) out.push_back({g * *v, g * low});
        }
        std::size_t i = 0;
        while (i < h.size() && 2 * (h[i] + 1) > factors[i].e)
            h[i++] = 0;
        if (i == h.size()) break;
        ++h[i];
    }
    // Every sign of each, once.
    std::vector<Point> all;
    for (const Point& p : out)
        for (const int su : {1, -1})
            for (const int sv : {1, -1})
                all.push_back({su * p.x, sv * p.y});
    sort_points(all);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

namespace {

// D < 0, so a c > 0.  Times 4aD the equation reads U^2 - D V^2 = N with U = D y + g,
// V = 2a x + b y + d, g = bd - 2ae, N = g^2 - D (d^2 - 4af); so U^2 <= N bounds y, and each y
// leaves a x^2 + (b y + d) x + (c y^2 + e y + f) = 0, whose discriminant must be a square.
void solve_elliptic(DiophantineAnswer& a, bool steps) {
    const QuadraticEquation& q = a.equation;
    const Integer& D = a.discriminant;
    const Integer g = q.b * q.d - 2 * q.a * q.e;
    const Integer N = g * g - D * (q.d * q.d - 4 * q.a * q.f);
    add_step(a, steps,
             "times 4aD = " + Integer(4 * q.a * D).get_str() + ": U^2 + " + Integer(-D).get_str() +
                 " V^2 = " + N.get_str() + " with U = " + linear_text(0, D, g) +
                 ", V = " + linear_text(2 * q.a, q.b, q.d));
    if (N < 0) {
        add_step(a, steps, "a sum of squares cannot be negative: no solution");
        return;
    }
    const Integer r = sqrt(N);
    const Integer y_low = ceil_div(r - g, D), y_high = floor_div(-r - g, D);
    add_step(a, steps,
             "|U| <= " + r.get_str() + ", so y from " + y_low.get_str() + " to " +
                 y_high.get_str() +
                 "; for each, x from the quadratic in x, whose "
                 "discriminant (by + d)^2 - 4a(cy^2 + ey + f) must be a square");
    if (y_high < y_low) return;
    const Integer two_a = 2 * q.a;
    if (y_high - y_low + 1 > scanned_ellipse) {
        // Too long to scan: the (U, V) of U^2 + |D| V^2 = N by Cornacchia, then back to
        // y = (U - g)/D and x = (V - by - d)/(2a) where these are integers.
        const std::vector<Point> uv = norm_form_solutions(-D, N);
        add_step(a, steps,
                 "too many y to try: the " + std::to_string(uv.size()) + " solutions of U^2 + " +
                     Integer(-D).get_str() + " V^2 = " + N.get_str() +
                     " by Cornacchia, over the squares g^2 dividing N, each with the roots of " +
                     Integer(D).get_str() + " modulo N/g^2; kept where y and x are integers");
        for (const Point& w : uv) {
            if (!divides(D, Integer(w.x - g))) continue;
            const Integer y = (w.x - g) / D;
            const Integer top = w.y - q.b * y - q.d;
            if (divides(two_a, top)) a.points.push_back({top / two_a, y});
        }
        sort_points(a.points);
        return;
    }
    for (Integer y = y_low; y <= y_high; ++y) {
        const Integer A = q.b * y + q.d;
        const Integer disc = A * A - 4 * q.a * (q.c * y * y + q.e * y + q.f);
        const std::optional<Integer> s = exact_root(disc);
        if (!s) continue;
        for (const Integer& top : {Integer(-A + *s), Integer(-A - *s)}) {
            if (divides(two_a, top)) a.points.push_back({top / two_a, y});
            if (*s == 0) break;
        }
    }
    sort_points(a.points);
}

// D = 0: a x^2 + b xy + c y^2 = k (alpha x + beta y)^2 with gcd(alpha, beta) = 1.  With
// gamma, delta of alpha delta - beta gamma = 1, w = alpha x + beta y and z = gamma x + delta y
// are unknowns one for one with x = delta w - beta z, y = -gamma w + alpha z, and the equation
// is k w^2 + d' w + e' z + f = 0 with d' = d delta - e gamma, e' = e alpha - d beta.  For
// e' != 0, z is an integer iff k w^2 + d' w + f = 0 (mod |e'|): each root r gives
// w = r + |e'| t, z a polynomial in t, every solution once.  For e' = 0, w is a root of the
// quadratic and z is free: lines.
void solve_parabolic(DiophantineAnswer& a, bool steps) {
    const QuadraticEquation& q = a.equation;
    Integer k, alpha, beta;
    if (q.a != 0) {
        const Integer g0 = gcd(2 * q.a, q.b);
        alpha = 2 * q.a / g0;
        beta = q.b / g0;
        k = g0 * g0 / (4 * q.a);
    } else {
        alpha = 0;
        beta = 1;
        k = q.c;
    }
    Integer gamma, delta, g;
    // alpha delta - beta gamma = 1 from alpha u + beta v = 1.
    Integer u, v;
    mpz_gcdext(g.get_mpz_t(), u.get_mpz_t(), v.get_mpz_t(), alpha.get_mpz_t(), beta.get_mpz_t());
    delta = u;
    gamma = -v;
    const Integer d1 = q.d * delta - q.e * gamma, e1 = q.e * alpha - q.d * beta;
    add_step(a, steps,
             "the quadratic part is " + k.get_str() + "(" + linear_text(alpha, beta, 0) +
                 ")^2; with w = " + linear_text(alpha, beta, 0) + ", z = " +
                 linear_text(gamma, delta, 0) + " (so x = " + linear_text(delta, -beta, 0) +
                 ", y = " + linear_text(-gamma, alpha, 0) + " in w, z):");
    add_step(a, steps,
             "  " + k.get_str() + " w^2 + " + d1.get_str() + " w + " + e1.get_str() + " z + " +
                 q.f.get_str() + " = 0");
    auto add = [&](const std::array<Integer, 3>& w, const std::array<Integer, 3>& z) {
        PolynomialFamily f;
        for (std::size_t i = 0; i < 3; ++i) {
            f.x[i] = delta * w[i] - beta * z[i];
            f.y[i] = -gamma * w[i] + alpha * z[i];
        }
        add_step(a, steps,
                 "  w = " + polynomial_text(w) + ", z = " + polynomial_text(z) + ": " +
                     family_text(f));
        a.families.push_back(std::move(f));
    };
    if (e1 == 0) {
        const Integer disc = d1 * d1 - 4 * k * q.f;
        const std::optional<Integer> s = exact_root(disc);
        add_step(a, steps,
                 "no z: w solves a quadratic of discriminant " + disc.get_str() +
                     (s ? ", a square" : ", not a square: no solution"));
        if (!s) return;
        std::vector<Integer> roots;
        for (const Integer& top : {Integer(-d1 - *s), Integer(-d1 + *s)}) {
            if (divides(2 * k, top)) roots.push_back(top / (2 * k));
            if (*s == 0) break;
        }
        for (const Integer& w : roots)
            add({w, 0, 0}, {0, 1, 0});
        return;
    }
    const Integer m = abs(e1);
    check_scan(m, "the residues of w modulo " + m.get_str());
    std::vector<std::string> kept;
    for (Integer r = 0; r < m; ++r) {
        const Integer value = k * r * r + d1 * r + q.f;
        if (!divides(m, value)) continue;
        kept.push_back(r.get_str());
        add({r, m, 0}, {-value / e1, -(2 * k * r * m + d1 * m) / e1, -k * m * m / e1});
    }
    if (steps) {
        std::string line = "z is an integer iff " + k.get_str() + " w^2 + " + d1.get_str() +
                           " w + " + q.f.get_str() + " = 0 (mod " + m.get_str() + "): w = ";
        for (std::size_t i = 0; i < kept.size(); ++i)
            line += (i > 0 ? ", " : "") + kept[i];
        if (kept.empty()) line += "none";
        a.steps.insert(a.steps.end() - static_cast<std::ptrdiff_t>(kept.size()), line);
    }
}

// A change of unknowns that makes a != 0 where a, b, c are not all 0: x <-> y when c != 0,
// else y = X + Y (a' = a + b + c = b).
Unimodular leading(const QuadraticEquation& q) {
    if (q.a != 0) return {};
    if (q.c != 0) return {0, 1, 1, 0};
    return {1, 0, 1, 1};
}

// D = s^2 > 0, a != 0: a x^2 + b xy + c y^2 = (2ax + (b - s) y)(2ax + (b + s) y) / 4a
// = k L1 L2 with L1, L2 primitive.  With d x + e y = lambda L1 + mu L2 (lambda, mu of
// denominator Delta = det(L1, L2)) the equation is (k Delta L1 + mu')(k Delta L2 + lambda')
// = lambda' mu' - k Delta^2 f, lambda' = lambda Delta, mu' = mu Delta: a product of two
// linear forms, each divided by its content.
void solve_factored(DiophantineAnswer& a, const QuadraticEquation& q, const Unimodular& m,
                    bool steps) {
    const Integer s = sqrt(a.discriminant);
    const Integer g1 = gcd(2 * q.a, q.b - s), g2 = gcd(2 * q.a, q.b + s);
    const Integer alpha1 = 2 * q.a / g1, beta1 = (q.b - s) / g1;
    const Integer alpha2 = 2 * q.a / g2, beta2 = (q.b + s) / g2;
    const Integer k = g1 * g2 / (4 * q.a);
    const Integer delta = alpha1 * beta2 - alpha2 * beta1;
    const Integer lambda = q.d * beta2 - q.e * alpha2, mu = q.e * alpha1 - q.d * beta1;
    // F1 = k Delta L1 + mu', F2 = k Delta L2 + lambda', each over its content.
    Integer p1 = k * delta * alpha1, q1 = k * delta * beta1, r1 = mu;
    Integer p2 = k * delta * alpha2, q2 = k * delta * beta2, r2 = lambda;
    Integer R = lambda * mu - k * delta * delta * q.f;
    const Integer c1 = gcd(gcd(p1, q1), r1), c2 = gcd(gcd(p2, q2), r2);
    const bool reduces = divides(c1 * c2, R);
    if (reduces) {
        p1 /= c1, q1 /= c1, r1 /= c1;
        p2 /= c2, q2 /= c2, r2 /= c2;
        R /= c1 * c2;
    }
    // The forms in the unknowns of the equation as given: (X, Y) = M^-1 (x, y).
    const Unimodular n = inverse(m);
    // Each factor written with its first coefficient positive, the right side's sign kept.
    Integer shown_R = R;
    auto form = [&](const Integer& p, const Integer& qq, const Integer& r) {
        Integer x = p * n.m11 + qq * n.m21, y = p * n.m12 + qq * n.m22, c = r;
        if (x < 0 || (x == 0 && y < 0)) {
            x = -x, y = -y, c = -c;
            shown_R = -shown_R;
        }
        return "(" + linear_text(x, y, c) + ")";
    };
    a.factored = form(p1, q1, r1) + form(p2, q2, r2);
    a.factored += " = " + shown_R.get_str();
    add_step(a, steps,
             "D = " + a.discriminant.get_str() + " = " + s.get_str() +
                 "^2: the quadratic part splits into linear factors");
    add_step(a, steps,
             "the equation times " + Integer(k * delta * delta).get_str() + ": " + a.factored);
    if (!reduces) {
        add_step(a, steps,
                 "the left side is a multiple of " + Integer(c1 * c2).get_str() +
                     ", the right side is not: no solution");
        return;
    }
    const Integer det = p1 * q2 - p2 * q1;
    if (R == 0) {
        add_step(a, steps, "a product 0: one factor or the other is 0, two lines");
        const Integer x = -r1 * q2 + q1 * r2, y = -p1 * r2 + p2 * r1;
        if (divides(det, x) && divides(det, y)) a.crossing = mapped(m, Point{x / det, y / det});
        for (const auto& [p, qq, r] :
             {std::array<Integer, 3>{p1, q1, r1}, std::array<Integer, 3>{p2, q2, r2}}) {
            std::optional<PolynomialFamily> f = line_family(p, qq, r);
            add_step(a, steps,
                     "  " + form(p, qq, r) +
                         " = 0: " + (f ? family_text(mapped(m, *f)) : "no integer point"));
            if (f) a.families.push_back(mapped(m, *f));
        }
        return;
    }
    const std::vector<Integer> divisors = positive_divisors(abs(R));
    add_step(a, steps,
             "each factor divides " + R.get_str() + ": " + std::to_string(2 * divisors.size()) +
                 " ways, each a pair of linear equations");
    for (const Integer& positive : divisors)
        for (const Integer& d : {positive, Integer(-positive)}) {
            const Integer left = d - r1, right = R / d - r2;
            const Integer x = left * q2 - q1 * right, y = p1 * right - p2 * left;
            if (!divides(det, x) || !divides(det, y)) continue;
            const Point found = mapped(m, Point{x / det, y / det});
            add_step(a, steps,
                     "  " + d.get_str() + " * " + Integer(R / d).get_str() + ": " +
                         point_text(found));
            a.points.push_back(found);
        }
    sort_points(a.points);
}

struct Quadratic {
    Integer x, y; // x + y sqrt D
};

Quadratic times(const Quadratic& p, const Quadratic& q, const Integer& D) {
    return {p.x * q.x + D * p.y * q.y, p.x * q.y + p.y * q.x};
}

Quadratic power(Quadratic base, std::uint64_t e, const Integer& D) {
    Quadratic r{1, 0};
    while (e > 0) {
        if (e & 1U) r = times(r, base, D);
        e >>= 1U;
        if (e > 0) base = times(base, base, D);
    }
    return r;
}

Quadratic reduced(const Quadratic& p, const Integer& L) {
    return {mod(p.x, L), mod(p.y, L)};
}

// Bounds the powers of the unit tried for an integral recurrence.
constexpr std::uint64_t max_power = 1'000'000;

// D > 0 not a square, a != 0: times 4aD the equation is U^2 - D V^2 = N, U = D y + g,
// V = 2a x + b y + d, g = bd - 2ae, N = g^2 - D(d^2 - 4af); back, y = (U - g)/D and
// x = (V - b y - d)/(2a), integers iff (U, V) modulo L = 2|a|D pass.  The solutions of
// U^2 - D V^2 = N are +-alpha_c e^j over the classes c, e = u_1 + v_1 sqrt D the unit.
// Multiplying by e^P = u + v sqrt D is the map of (x, y)
//   x' = (u - bv) x - 2cv y + (-ev + (u - 1)(dD - bg)/(2aD)),
//   y' = 2av x + (u + bv) y + (dv + (u - 1) g / D),
// integral for the first P with (u - 1) g = 0 (mod D) and (u - 1)(dD - bg) = 0 (mod 2aD),
// and so is its inverse (v -> -v).  Each class then falls into P orbits of it, j modulo P,
// each integral throughout or nowhere.
void solve_hyperbolic(DiophantineAnswer& a, const QuadraticEquation& q, const Unimodular& m,
                      bool steps) {
    const Integer& D = a.discriminant;
    const Integer g = q.b * q.d - 2 * q.a * q.e;
    const Integer N = g * g - D * (q.d * q.d - 4 * q.a * q.f);
    add_step(a, steps,
             "times 4aD = " + Integer(4 * q.a * D).get_str() + ": U^2 - " + D.get_str() +
                 " V^2 = " + N.get_str() + " with U = " + linear_text(0, D, g) +
                 ", V = " + linear_text(2 * q.a, q.b, q.d) +
                 (m.m12 != 0 || m.m21 != 0 ? " (in the unknowns exchanged)" : ""));
    auto back = [&](const Integer& U, const Integer& V) -> std::optional<Point> {
        if (!divides(D, U - g)) return std::nullopt;
        const Integer y = (U - g) / D;
        const Integer top = V - q.b * y - q.d;
        if (!divides(2 * q.a, top)) return std::nullopt;
        return Point{top / (2 * q.a), y};
    };
    if (N == 0) {
        add_step(a, steps, "N = 0 and D is not a square: U = V = 0 alone");
        if (const std::optional<Point> p = back(0, 0)) a.points.push_back(mapped(m, *p));
        add_step(a, steps,
                 a.points.empty() ? "which gives no integer (x, y)"
                                  : "which gives " + point_text(a.points.front()));
        return;
    }
    factor_within(abs(N));
    PellEquationAnswer pell;
    try {
        pell = solve_pell_equation(D, N);
    } catch (const TooManyRoots&) {
        throw OutOfReach{"too many roots of " + D.get_str() + " modulo " + N.get_str()};
    }
    if (steps) {
        std::string line = "the classes of U^2 - " + D.get_str() + " V^2 = " + N.get_str() + ": ";
        for (std::size_t c = 0; c < pell.fundamental.size(); ++c)
            line +=
                (c > 0 ? ", " : "") + point_text({pell.fundamental[c].x, pell.fundamental[c].y});
        if (pell.fundamental.empty()) line += "none, so no solution";
        a.steps.push_back(line);
    }
    if (pell.fundamental.empty()) return;
    const Quadratic unit{pell.unit.x, pell.unit.y};
    const Integer L = abs(2 * q.a * D);
    const Integer absD = abs(D);
    const Integer h = q.d * D - q.b * g;
    std::uint64_t P = 1;
    Quadratic e = reduced(unit, L);
    const Quadratic unit_mod = e;
    while (!divides(absD, (e.x - 1) * g) || !divides(L, (e.x - 1) * h)) {
        if (++P > max_power)
            throw OutOfReach{"no power of the unit up to " + std::to_string(max_power) +
                             " keeps the solutions integral"};
        e = reduced(times(e, unit_mod, D), L);
    }
    const Quadratic eP = power(unit, P, D);
    const Integer& u = eP.x;
    const Integer& v = eP.y;
    auto recurrence = [&](const Integer& w) {
        AffineMap t{u - q.b * w, -2 * q.c * w, -q.e * w + (u - 1) * h / (2 * q.a * D),
                    2 * q.a * w, u + q.b * w,  q.d * w + (u - 1) * g / D};
        return t;
    };
    const AffineMap forward = recurrence(v), backward = recurrence(-v);
    add_step(
        a, steps,
        "the unit " + unit.x.get_str() + " + " + unit.y.get_str() + " sqrt " + D.get_str() +
            "; its power " + std::to_string(P) +
            " is the first whose map of (x, y) is integral: " + map_text(conjugated(m, forward)));
    add_step(a, steps,
             "(x, y) integral iff U = " + g.get_str() + " (mod " + absD.get_str() +
                 ") and (V - by - d)/(2a) is an integer: tried modulo " + L.get_str());
    // The orbits, j from -half to P - 1 - half, tried modulo L first.
    const auto half = static_cast<std::int64_t>((P - 1) / 2);
    const Quadratic conjugate_mod{unit_mod.x, mod(-unit_mod.y, L)};
    for (std::size_t c = 0; c < pell.fundamental.size(); ++c) {
        const Quadratic alpha{pell.fundamental[c].x, pell.fundamental[c].y};
        Quadratic w = reduced(alpha, L);
        for (std::int64_t j = 0; j < half; ++j)
            w = reduced(times(w, conjugate_mod, D), L);
        for (std::int64_t j = -half; j < static_cast<std::int64_t>(P) - half; ++j) {
            for (const int sign : {1, -1}) {
                const Integer U = sign > 0 ? w.x : mod(-w.x, L), V = sign > 0 ? w.y : mod(-w.y, L);
                if (!back(U, V)) continue;
                const Quadratic exact =
                    times(alpha,
                          j >= 0 ? power(unit, static_cast<std::uint64_t>(j), D)
                                 : power({unit.x, -unit.y}, static_cast<std::uint64_t>(-j), D),
                          D);
                const std::optional<Point> start = back(sign * exact.x, sign * exact.y);
                if (!start) throw std::logic_error("the residues and the values disagree");
                RecurrenceFamily f{*start, forward, backward, c, sign, j, {}, D};
                // The smallest member of the orbit.
                for (;;) {
                    const Point down = apply(f.backward, f.start);
                    if (!listed_before(down, f.start)) break;
                    f.start = down;
                    f.power -= static_cast<std::int64_t>(P);
                }
                for (;;) {
                    const Point up = apply(f.forward, f.start);
                    if (!listed_before(up, f.start)) break;
                    f.start = up;
                    f.power += static_cast<std::int64_t>(P);
                }
                f.start = mapped(m, f.start);
                f.forward = conjugated(m, forward);
                f.backward = conjugated(m, backward);
                // (x, y) -> (U, V) in the unknowns as given: (X, Y) = M^-1 (x, y).
                const Unimodular n = inverse(m);
                f.reduced = {D * n.m21,
                             D * n.m22,
                             g,
                             2 * q.a * n.m11 + q.b * n.m21,
                             2 * q.a * n.m12 + q.b * n.m22,
                             q.d};
                f.radicand = D;
                add_step(a, steps,
                         "  class " + std::to_string(c + 1) + ", " + (sign > 0 ? "+" : "-") +
                             " e^" + std::to_string(f.power) + ": " + point_text(f.start));
                a.recurrences.push_back(std::move(f));
            }
            w = reduced(times(w, unit_mod, D), L);
        }
    }
    std::sort(a.recurrences.begin(), a.recurrences.end(),
              [](const RecurrenceFamily& p, const RecurrenceFamily& r) {
                  return listed_before(p.start, r.start);
              });
    if (a.recurrences.empty()) add_step(a, steps, "no orbit maps back to integers: no solution");
}

// The t with |c2 t^2 + c1 t + c0| <= bound all lie in [-T, T].
Integer quadratic_reach(const std::array<Integer, 3>& c, const Integer& bound) {
    const Integer c2 = abs(c[2]), c1 = abs(c[1]);
    // |q(t)| >= c2 t^2 - c1 |t| - |c0| > bound once |t| > (c1 + sqrt(c1^2 + 4 c2 (|c0| + B)))/(2
    // c2).
    const Integer root = sqrt(Integer(c1 * c1 + 4 * c2 * (abs(c[0]) + bound))) + 1;
    return (c1 + root) / (2 * c2) + 1;
}

// The t with |c1 t + c0| <= bound, c1 != 0.
std::pair<Integer, Integer> linear_reach(const std::array<Integer, 3>& c, const Integer& bound) {
    Integer low = ceil_div(-bound - c[0], c[1]), high = floor_div(bound - c[0], c[1]);
    if (c[1] < 0) {
        low = ceil_div(bound - c[0], c[1]);
        high = floor_div(-bound - c[0], c[1]);
    }
    return {low, high};
}

bool within(const Point& p, const Integer& bound) {
    return abs(p.x) <= bound && abs(p.y) <= bound;
}

// A lower bound of |U + sqrt(D) V| (sign 1) or |U - sqrt(D) V| (sign -1), exactly.
Integer size_below(const Integer& U, const Integer& V, const Integer& D, int sign) {
    const Integer S = sqrt(Integer(D * V * V)); // floor(sqrt(D) |V|)
    if (sgn(U) == 0 || sgn(V) == 0 || (sgn(U) == sgn(V)) == (sign > 0)) return abs(U) + S;
    return std::max({Integer(0), Integer(abs(U) - S - 1), Integer(S - abs(U))});
}

} // namespace

const char* case_name(ConicCase c) {
    switch (c) {
    case ConicCase::elliptic:
        return "elliptic";
    case ConicCase::parabolic:
        return "parabolic";
    case ConicCase::hyperbolic:
        return "hyperbolic";
    case ConicCase::degenerate:
        return "degenerate";
    }
    return "";
}

bool operator==(const Point& p, const Point& q) {
    return p.x == q.x && p.y == q.y;
}

bool listed_before(const Point& p, const Point& q) {
    const Integer mp = std::max(abs(p.x), abs(p.y)), mq = std::max(abs(q.x), abs(q.y));
    if (mp != mq) return mp < mq;
    if (p.x != q.x) return p.x < q.x;
    return p.y < q.y;
}

Point member(const PolynomialFamily& f, const Integer& t) {
    return {f.x[0] + t * (f.x[1] + t * f.x[2]), f.y[0] + t * (f.y[1] + t * f.y[2])};
}

Point apply(const AffineMap& m, const Point& v) {
    return {m.p * v.x + m.q * v.y + m.k, m.r * v.x + m.s * v.y + m.l};
}

DiophantineAnswer solve_diophantine(const QuadraticEquation& q, bool steps) {
    DiophantineAnswer a;
    a.equation = q;
    a.discriminant = q.b * q.b - 4 * q.a * q.c;
    const Integer& D = a.discriminant;
    add_step(a, steps, equation_text(q));
    if (q.a == 0 && q.b == 0 && q.c == 0) {
        add_step(a, steps, "a = b = c = 0: a linear equation");
        solve_linear(a, steps);
        return a;
    }
    add_step(a, steps, "D = b^2 - 4ac = " + D.get_str());
    if (D < 0) {
        a.conic = ConicCase::elliptic;
        add_step(a, steps, "D < 0: an ellipse, finitely many points");
        solve_elliptic(a, steps);
        return a;
    }
    if (D == 0) {
        a.conic = ConicCase::parabolic;
        add_step(a, steps, "D = 0: a parabola");
        solve_parabolic(a, steps);
        return a;
    }
    const Unimodular m = leading(q);
    const QuadraticEquation r = substituted(q, m);
    if (m.m12 != 0 || m.m21 != 0)
        add_step(a, steps,
                 std::string("a = 0: with ") +
                     (m.m12 != 0 ? "x and y exchanged" : "y = X + Y, x = X") + ", " +
                     equation_text(r) + " in X, Y");
    if (mpz_perfect_square_p(D.get_mpz_t()) != 0) {
        a.conic = ConicCase::degenerate;
        solve_factored(a, r, m, steps);
        return a;
    }
    a.conic = ConicCase::hyperbolic;
    add_step(a, steps, "D > 0 and not a square: a hyperbola");
    solve_hyperbolic(a, r, m, steps);
    return a;
}

std::vector<Point> solutions_within(const DiophantineAnswer& a, const Integer& bound) {
    std::vector<Point> out;
    if (a.every_pair) {
        const Integer side = 2 * bound + 1;
        check_scan(side * side, "every pair in the box");
        for (Integer x = -bound; x <= bound; ++x)
            for (Integer y = -bound; y <= bound; ++y)
                out.push_back({x, y});
    }
    for (const Point& p : a.points)
        if (within(p, bound)) out.push_back(p);
    for (const PolynomialFamily& f : a.families) {
        Integer low, high;
        if (f.x[2] != 0 || f.y[2] != 0) {
            const Integer reach = quadratic_reach(f.x[2] != 0 ? f.x : f.y, bound);
            low = -reach;
            high = reach;
        } else {
            std::tie(low, high) = linear_reach(f.x[1] != 0 ? f.x : f.y, bound);
        }
        if (high >= low) check_scan(high - low + 1, "the members of a family in the box");
        for (Integer t = low; t <= high; ++t)
            if (const Point p = member(f, t); within(p, bound)) out.push_back(p);
    }
    for (const RecurrenceFamily& f : a.recurrences) {
        // In the box |U| <= U_max and |V| <= V_max, so |U +- sqrt(D) V| <= limit; along the
        // orbit |U + sqrt(D) V| grows forward and |U - sqrt(D) V| backward, by e^P a step.
        const Integer U_max = (abs(f.reduced.p) + abs(f.reduced.q)) * bound + abs(f.reduced.k);
        const Integer V_max = (abs(f.reduced.r) + abs(f.reduced.s)) * bound + abs(f.reduced.l);
        const Integer limit = U_max + sqrt(Integer(f.radicand * V_max * V_max)) + 1;
        for (const int sign : {1, -1}) {
            Point p = f.start;
            if (sign < 0) p = apply(f.backward, p);
            for (;;) {
                const Point w = apply(f.reduced, p);
                if (size_below(w.x, w.y, f.radicand, sign) > limit) break;
                if (within(p, bound)) out.push_back(p);
                p = apply(sign > 0 ? f.forward : f.backward, p);
            }
        }
    }
    sort_points(out);
    return out;
}

std::vector<Point> members_around(const RecurrenceFamily& f, std::uint64_t count) {
    std::vector<Point> before, out;
    Point p = f.start;
    for (std::uint64_t i = 0; i < count; ++i)
        before.push_back(p = apply(f.backward, p));
    out.assign(before.rbegin(), before.rend());
    out.push_back(p = f.start);
    for (std::uint64_t i = 0; i < count; ++i)
        out.push_back(p = apply(f.forward, p));
    return out;
}

std::vector<Point> members_around(const PolynomialFamily& f, std::uint64_t count) {
    std::vector<Point> out;
    const Integer c(std::to_string(count));
    for (Integer t = -c; t <= c; ++t)
        out.push_back(member(f, t));
    return out;
}

} // namespace contfrac
