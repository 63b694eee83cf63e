#include "engine/pell/pell_equation.hpp"

#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <queue>
#include <type_traits>
#include <utility>

#include "engine/integers/flint_values.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/pell/term_product.hpp"

namespace contfrac {
namespace {

// The roots FLINT allocates, freed with flint_free.
struct FlintWords {
    ulong* data = nullptr;
    FlintWords() = default;
    ~FlintWords() { flint_free(data); }
    FlintWords(const FlintWords&) = delete;
    FlintWords& operator=(const FlintWords&) = delete;
};

// m = product of p^e, m >= 1.
std::vector<PrimePower> factor(const Integer& m) {
    FlintInteger value;
    fmpz_set_mpz(value.value, m.get_mpz_t());
    FlintFactors factors;
    fmpz_factor(factors.value, value.value);
    std::vector<PrimePower> out(static_cast<std::size_t>(factors.value->num));
    for (std::size_t i = 0; i < out.size(); ++i) {
        fmpz_get_mpz(out[i].p.get_mpz_t(), factors.value->p + i);
        out[i].e = factors.value->exp[i];
    }
    return out;
}

Integer power_of(const PrimePower& f) {
    Integer r;
    mpz_pow_ui(r.get_mpz_t(), f.p.get_mpz_t(), f.e);
    return r;
}

// The roots of z^2 = a (mod p^e).  Within a word FLINT lists them all, whatever a is; past
// a word p is odd, and a root mod p with p not dividing a lifts to exactly one mod p^e by
// Newton's step z -= (z^2 - a) / (2 z).
std::vector<Integer> prime_power_roots(const Integer& a, const PrimePower& f) {
    const Integer modulus = power_of(f);
    Integer reduced = a % modulus;
    if (reduced < 0) reduced += modulus;
    std::vector<Integer> roots;
    if (modulus.fits_ulong_p()) {
        FlintWords words;
        const slong count = n_sqrtmod_primepow(&words.data, reduced.get_ui(), f.p.get_ui(),
                                               static_cast<slong>(f.e));
        for (slong i = 0; i < count; ++i)
            roots.emplace_back(words.data[i]);
        std::sort(roots.begin(), roots.end());
        return roots;
    }
    const Integer modulo_p = reduced % f.p;
    if (modulo_p == 0) {
        if (f.e == 1) return {Integer(0)};
        // With p^v exactly dividing a (v < e), z = p^(v/2) w needs v even; an odd v leaves
        // none.  Otherwise there are 2 p^(v/2) roots, or p^(e/2) for v >= e: far too many to
        // list for a prime past a word.
        if (reduced == 0) throw TooManyRoots{};
        Integer rest;
        const auto v = static_cast<unsigned long>(
            mpz_remove(rest.get_mpz_t(), reduced.get_mpz_t(), f.p.get_mpz_t()));
        if (v % 2 == 1) return roots; // v < e, as reduced < p^e
        throw TooManyRoots{};
    }
    FlintInteger root, residue, prime;
    fmpz_set_mpz(residue.value, modulo_p.get_mpz_t());
    fmpz_set_mpz(prime.value, f.p.get_mpz_t());
    if (fmpz_sqrtmod(root.value, residue.value, prime.value) == 0) return roots;
    Integer z;
    fmpz_get_mpz(z.get_mpz_t(), root.value);
    Integer step_modulus = f.p;
    for (unsigned long j = 1; j < f.e; ++j) {
        step_modulus *= f.p;
        Integer inverse = 2 * z;
        mpz_invert(inverse.get_mpz_t(), inverse.get_mpz_t(), step_modulus.get_mpz_t());
        z = (z - (z * z - reduced) * inverse) % step_modulus;
        if (z < 0) z += step_modulus;
    }
    roots.push_back(z);
    roots.emplace_back(modulus - z);
    std::sort(roots.begin(), roots.end());
    return roots;
}

// Within a word FLINT does the whole: the roots modulo each prime power and their Chinese
// remainders.
bool word_roots(const Integer& a, const std::vector<PrimePower>& factors,
                std::vector<Integer>& roots) {
    n_factor_t words;
    n_factor_init(&words);
    Integer modulus = 1;
    for (const PrimePower& f : factors) {
        if (f.e == 0) continue;
        modulus *= power_of(f);
        if (!modulus.fits_ulong_p()) return false;
        n_factor_insert(&words, f.p.get_ui(), f.e);
    }
    Integer reduced = a % modulus;
    if (reduced < 0) reduced += modulus;
    FlintWords found;
    const slong count = n_sqrtmodn(&found.data, reduced.get_ui(), &words);
    roots.clear();
    for (slong i = 0; i < count; ++i)
        roots.emplace_back(found.data[i]);
    std::sort(roots.begin(), roots.end());
    return true;
}

std::vector<Integer> roots_from_factors(const Integer& a, const std::vector<PrimePower>& factors) {
    if (std::vector<Integer> roots; word_roots(a, factors, roots)) return roots;
    // Chinese remainders: z = r (mod m) and z = s (mod pe) give r + m t with
    // t = (s - r) m^-1 (mod pe).
    std::vector<Integer> roots{Integer(0)};
    Integer m = 1;
    for (const PrimePower& f : factors) {
        if (f.e == 0) continue;
        const std::vector<Integer> local = prime_power_roots(a, f);
        const Integer pe = power_of(f);
        Integer inverse;
        mpz_invert(inverse.get_mpz_t(), Integer(m % pe).get_mpz_t(), pe.get_mpz_t());
        std::vector<Integer> next;
        next.reserve(roots.size() * local.size());
        for (const Integer& r : roots)
            for (const Integer& s : local) {
                Integer t = ((s - r) * inverse) % pe;
                if (t < 0) t += pe;
                next.emplace_back(r + m * t);
            }
        roots = std::move(next);
        m *= pe;
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

Integer floor_div(const Integer& a, const Integer& b) {
    Integer q;
    mpz_fdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return q;
}

Integer to_integer(std::int64_t v) {
    return Integer(static_cast<long>(v));
}

const Integer& to_integer(const Integer& v) {
    return v;
}

// floor(num / q), q != 0, with the small quotients of most terms found without a division.
std::int64_t term_of(std::int64_t num, std::int64_t q) {
    if (q > 0 && num >= 0) {
        if (num < q) return 0;
        if (num < 2 * q) return 1;
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(num) /
                                         static_cast<std::uint64_t>(q));
    }
    return floor_div(num, q);
}

Integer term_of(const Integer& num, const Integer& q) {
    return floor_div(num, q);
}

// The terms of an expansion: a_0 of any sign, then the others in words, each past a word
// marked big_term there and kept in big, in order.
struct ClassTerms {
    Integer first;
    std::vector<std::uint64_t> words;
    std::vector<Integer> big;
};

constexpr std::uint64_t big_term = ~std::uint64_t{0};

void add_term(ClassTerms& terms, std::int64_t a, bool first) {
    if (first)
        terms.first = static_cast<long>(a);
    else
        terms.words.push_back(static_cast<std::uint64_t>(a)); // a >= 1
}

void add_term(ClassTerms& terms, const Integer& a, bool first) {
    if (first) {
        terms.first = a;
    } else if (a.fits_ulong_p() && a.get_ui() != big_term) {
        terms.words.push_back(a.get_ui());
    } else {
        terms.words.push_back(big_term);
        terms.big.push_back(a);
    }
}

// Expands omega_0 = (P_0 + sqrt n) / Q_0, P_0 = z, Q_0 = |m|, with
// a_i = floor((P_i + sqrt n) / Q_i), P_{i+1} = a_i Q_i - P_i, Q_{i+1} = (n - P_{i+1}^2) / Q_i,
// exact as Q_0 | n - z^2.  Its convergents A_i / B_i keep
// (|m| A_{i-1} - z B_{i-1})^2 - n B_{i-1}^2 = (-1)^i Q_i |m|, so a Q_i = (-1)^i sign(m)
// gives a solution.  The expansion turns purely periodic once omega_i is reduced
// (Q > 0, 0 < P <= root, root - P < Q <= root + P); the first such i within the pre-period
// and one period (two when the period is odd, as the sign (-1)^i then alternates) is the
// class's solution, and none there means the class has none.  Returns that i, the terms
// a_0 ... a_{i-1} left in terms.
template <class T>
std::optional<std::size_t> class_index(const T& n, const T& root, const T& z, const T& modulus,
                                       int sign, ClassTerms& terms) {
    T p = z, q = modulus;
    // Q_{i+1} = Q_{i-1} + a_i (P_i - P_{i+1}), as Q_{i+1} Q_i = n - P_{i+1}^2 and
    // P_i + P_{i+1} = a_i Q_i: no division but the first, for Q_{-1} = (n - P_0^2) / Q_0.
    T q_before = (n - p * p) / q;
    T p_reduced = 0, q_reduced = 0;
    bool reduced = false;
    std::size_t start = 0;
    int returns = 0;
    for (std::size_t i = 0;; ++i) {
        if (q == 1 || q == -1) {
            const bool matches = i % 2 == 0 ? q == sign : q == -sign;
            if (matches) return i;
        }
        if (!reduced) {
            if (q > 0 && p > 0 && p <= root && root - p < q && q <= root + p) {
                reduced = true;
                p_reduced = p;
                q_reduced = q;
                start = i;
            }
        } else if (p == p_reduced && q == q_reduced) {
            ++returns;
            if ((i - start) % 2 == 0 || returns == 2) return std::nullopt;
        }
        // floor((P + sqrt n) / Q) = floor((P + root) / Q) for Q > 0, and
        // floor((P + root + 1) / Q) for Q < 0, as sqrt n is not an integer.
        T a = term_of(T(p + root + (q < 0 ? 1 : 0)), q);
        T p_next = a * q - p;
        T q_next = q_before + a * (p - p_next);
        q_before = std::move(q);
        q = std::move(q_next);
        p = std::move(p_next);
        add_term(terms, a, i == 0);
    }
}

// (x, y) for the class of root z of modulus |m|, when it has solutions:
// x = |m| A_{i-1} - z B_{i-1}, y = B_{i-1}, with
// [[A_{i-1}, A_{i-2}], [B_{i-1}, B_{i-2}]] = [[a_0, 1], [1, 0]] M, M the balanced product of
// the terms after a_0 (each >= 1, as omega_1 > 1), which keeps a long period subquadratic.
template <class T>
std::optional<PellSolution> class_solution(const T& n, const T& root, const T& z, const T& modulus,
                                           int sign, ClassTerms& terms) {
    terms.words.clear();
    terms.big.clear();
    const std::optional<std::size_t> index = class_index(n, root, z, modulus, sign, terms);
    if (!index) return std::nullopt;
    Integer a = 1, b = 0; // A_{-1}, B_{-1}
    if (*index > 0) {
        TermProduct product;
        std::size_t big = 0;
        for (const std::uint64_t w : terms.words)
            if (w == big_term)
                push_term(product, terms.big[big++]);
            else
                push_term(product, w);
        const TermMatrix m = take_product(product);
        a = terms.first * m.p + m.q;
        b = m.p;
    }
    return PellSolution{to_integer(modulus) * a - to_integer(z) * b, std::move(b)};
}

// (x + y sqrt n)(u + v sqrt n).
PellSolution times(const PellSolution& s, const Integer& u, const Integer& v, const Integer& n) {
    PellSolution r;
    Integer t;
    mpz_mul(t.get_mpz_t(), s.y.get_mpz_t(), v.get_mpz_t());
    mpz_mul(r.x.get_mpz_t(), s.x.get_mpz_t(), u.get_mpz_t());
    mpz_addmul(r.x.get_mpz_t(), n.get_mpz_t(), t.get_mpz_t());
    mpz_mul(r.y.get_mpz_t(), s.x.get_mpz_t(), v.get_mpz_t());
    mpz_addmul(r.y.get_mpz_t(), s.y.get_mpz_t(), u.get_mpz_t());
    return r;
}

// The member of the class of (x, y) with x, y > 0 and the least x.  With alpha = x + y sqrt n
// made positive, alpha e^j has x, y > 0 from some j on, and x grows with j from there.
PellSolution fundamental_member(PellSolution s, const Integer& m, const Integer& n,
                                const PellSolution& unit) {
    bool positive = false;
    if (s.x >= 0 && s.y >= 0)
        positive = true;
    else if (s.x > 0) // y < 0: x > |y| sqrt n iff x^2 > n y^2
        positive = m > 0;
    else if (s.y > 0) // x < 0
        positive = m < 0;
    if (!positive) {
        s.x = -s.x;
        s.y = -s.y;
    }
    // (1, 0), the class of the units, and (f, 0) give e and f e at once.
    if (s.y == 0) return {s.x * unit.x, s.x * unit.y};
    while (s.x <= 0 || s.y <= 0)
        s = times(s, unit.x, unit.y, n);
    const Integer inverse_y = -unit.y;
    for (;;) {
        PellSolution down = times(s, unit.x, inverse_y, n);
        if (sgn(down.x) <= 0 || sgn(down.y) <= 0) return s;
        s = std::move(down);
    }
}

// The machine-word expansion holds while n < 2^60 and |m| < 2^28: every P, Q then stays
// within max(|m|, 2 sqrt n) < 2^31 in size, so P^2 and a Q fit 63 bits.
constexpr std::size_t word_n_bits = 60;

bool fits_words(const Integer& n, const Integer& modulus) {
    return mpz_sizeinbase(n.get_mpz_t(), 2) <= word_n_bits &&
           mpz_sizeinbase(modulus.get_mpz_t(), 2) <= 28;
}

// Moduli up to this get the roots of every residue listed once, for many n.
constexpr unsigned long tabled_modulus = 4096;

} // namespace

std::vector<Integer> square_roots_modulo(const Integer& a, const Integer& m) {
    return roots_from_factors(a, factor(m));
}

PellEquationPlan plan_pell_equation(const Integer& k) {
    PellEquationPlan plan;
    plan.k = k;
    const std::vector<PrimePower> factors = factor(abs(k));
    // Each f = product of p^g_i with 2 g_i <= e_i, the exponents counted like an odometer.
    std::vector<unsigned long> g(factors.size(), 0);
    for (;;) {
        EquationDivisor d;
        d.f = 1;
        d.factors = factors;
        for (std::size_t i = 0; i < factors.size(); ++i) {
            Integer pg;
            mpz_pow_ui(pg.get_mpz_t(), factors[i].p.get_mpz_t(), g[i]);
            d.f *= pg;
            d.factors[i].e -= 2 * g[i];
        }
        d.m = k / (d.f * d.f);
        d.modulus = abs(d.m);
        const Integer& modulus = d.modulus;
        if (modulus <= tabled_modulus) {
            const unsigned long size = modulus.get_ui();
            d.roots_by_residue.resize(size);
            for (unsigned long r = 0; r < size; ++r)
                for (Integer z : roots_from_factors(Integer(r), d.factors)) {
                    if (2 * z > modulus) z -= modulus; // -|m|/2 < z <= |m|/2
                    d.roots_by_residue[r].push_back(z.get_si());
                }
        }
        plan.divisors.push_back(std::move(d));
        std::size_t i = 0;
        while (i < g.size() && 2 * (g[i] + 1) > factors[i].e)
            g[i++] = 0;
        if (i == g.size()) return plan;
        ++g[i];
    }
}

PellEquationAnswer solve_pell_equation(const Integer& n, const Integer& k) {
    if (k == 0) return {};
    return solve_pell_equation(n, plan_pell_equation(k));
}

PellEquationAnswer solve_pell_equation(const Integer& n, const PellEquationPlan& plan) {
    PellEquationAnswer answer;
    if (plan.k == 0) return answer;
    const bool word_n = mpz_sizeinbase(n.get_mpz_t(), 2) <= word_n_bits;
    const std::int64_t words_n = word_n ? n.get_si() : 0;
    Integer root;
    std::int64_t words_root = 0;
    if (word_n) {
        // Below 2^60 the double's root is off by at most one.
        words_root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(words_n)));
        while (words_root * words_root > words_n)
            --words_root;
        while ((words_root + 1) * (words_root + 1) <= words_n)
            ++words_root;
        if (words_root * words_root == words_n) return answer;
        root = static_cast<long>(words_root);
    } else {
        root = sqrt(n);
        if (root * root == n) return answer;
    }
    const int sign = plan.k > 0 ? 1 : -1;
    // Scratch room for the terms, kept from radicand to radicand.
    thread_local ClassTerms terms;
    std::vector<Integer> roots;
    std::vector<PellSolution> found;
    for (const EquationDivisor& d : plan.divisors) {
        const Integer& modulus = d.modulus;
        std::optional<PellSolution> s;
        auto add = [&] {
            if (!s) return;
            s->x *= d.f;
            s->y *= d.f;
            found.push_back(std::move(*s));
        };
        const bool words = word_n && fits_words(n, modulus);
        if (words && !d.roots_by_residue.empty()) {
            const auto m = static_cast<std::int64_t>(modulus.get_si());
            for (const std::int64_t z : d.roots_by_residue[static_cast<std::size_t>(words_n % m)]) {
                s = class_solution<std::int64_t>(words_n, words_root, z, m, sign, terms);
                add();
            }
            continue;
        }
        roots = roots_from_factors(n, d.factors);
        for (Integer& z : roots) {
            if (2 * z > modulus) z -= modulus; // -|m|/2 < z <= |m|/2
            if (words)
                s = class_solution<std::int64_t>(words_n, words_root, z.get_si(), modulus.get_si(),
                                                 sign, terms);
            else
                s = class_solution<Integer>(n, root, z, modulus, sign, terms);
            add();
        }
    }
    // The unit only where there is something to reduce by it.
    if (found.empty()) return answer;
    const PellAnswer pell = solve_pell(n);
    answer.unit = pell.plus;
    for (PellSolution& s : found)
        answer.fundamental.push_back(fundamental_member(std::move(s), plan.k, n, answer.unit));
    std::sort(answer.fundamental.begin(), answer.fundamental.end(),
              [](const PellSolution& a, const PellSolution& b) { return a.x < b.x; });
    return answer;
}

void for_each_positive_solution(const PellEquationAnswer& answer, const Integer& n,
                                std::uint64_t count,
                                const std::function<void(const PellSolution& s)>& on) {
    if (count == 0 || answer.fundamental.empty()) return;
    // The least x of all is the first class's fundamental member: every other member of a
    // class lies above its own.
    on(answer.fundamental.front());
    if (count == 1) return;
    // Each class climbs by e; the least x of all the classes' next members comes next.
    std::vector<PellSolution> next = answer.fundamental;
    next.front() = times(next.front(), answer.unit.x, answer.unit.y, n);
    auto later = [&](std::size_t a, std::size_t b) { return next[a].x > next[b].x; };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
    for (std::size_t c = 0; c < next.size(); ++c)
        queue.push(c);
    for (std::uint64_t j = 1; j < count; ++j) {
        const std::size_t c = queue.top();
        queue.pop();
        on(next[c]);
        if (j + 1 == count) return;
        next[c] = times(next[c], answer.unit.x, answer.unit.y, n);
        queue.push(c);
    }
}

} // namespace contfrac
