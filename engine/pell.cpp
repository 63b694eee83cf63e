// Pell's equation from the terms of half a period: the formulas at its centre, and the plain
// way for tests.

#include "engine/pell.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "engine/block_tree.hpp"
#include "engine/products.hpp"

namespace contfrac {

// Solves x^2 - n y^2 = 1, and the equation for -1 when the period is odd, in two separate ways.
// The fast way streams the terms after a_0, up to the centre, into one matrix product, then puts
// a_0 back and finishes with a few large products, done in order or handed out in sets. The
// reference way walks one or two whole periods with the plain recurrence, so its results can be
// compared with the fast ones. Both leave the solutions zero for a square n.
PellAnswer pell_from_half_period(const HalfPeriod& half, const TermMatrix& product) {
    PellAnswer answer;
    answer.root = half.root;
    answer.period = half.period;
    if (half.period == 0) return answer;
    const Integer& a0 = half.root;
    const mpz_srcptr q_middle = half.q_middle.get_mpz_t();
    // [[a_0, 1], [1, 0]] product = [[p_m, p_{m-1}], [q_m, q_{m-1}]].
    Integer p_before = a0 * product.p_before + product.q_before;
    // The matrix of a_0 on the left moves the product's top row to the bottom, so q_{m-1} is read
    // in place. For n = 7 the terms 1, 1 give p_{m-1} = 2 * 1 + 1 = 3 and q_{m-1} = 1.
    const Integer& q_before = product.p_before;
    Integer& x = answer.plus.x;
    Integer& y = answer.plus.y;
    // This branch reads the right column alone, so product.p and product.q may be 0 here.
    if (half.period % 2 == 0) {
        mpz_mul(x.get_mpz_t(), p_before.get_mpz_t(), p_before.get_mpz_t());
        x *= 2;
        if (half.middle % 2 == 0)
            x -= half.q_middle;
        else
            x += half.q_middle;
        mpz_divexact(x.get_mpz_t(), x.get_mpz_t(), q_middle);
        mpz_mul(y.get_mpz_t(), p_before.get_mpz_t(), q_before.get_mpz_t());
        // Doubling must precede the exact division: for n = 7 with q_middle = 2, the product 3 is
        // not divisible, but 6 / 2 = 3 is.
        y *= 2;
        mpz_divexact(y.get_mpz_t(), y.get_mpz_t(), q_middle);
        return answer;
    }
    const Integer p = a0 * product.p + product.q;
    const Integer& q = product.p;
    PellSolution minus;
    dot(minus.x, p, q, p_before, q_before);
    dot(minus.y, q, q, q_before, q_before);
    mpz_mul(x.get_mpz_t(), minus.x.get_mpz_t(), minus.x.get_mpz_t());
    x *= 2;
    x += 1;
    mpz_mul(y.get_mpz_t(), minus.x.get_mpz_t(), minus.y.get_mpz_t());
    y *= 2;
    answer.minus = std::move(minus);
    return answer;
}

// Expects a nonzero period, as squares are not singled out here.
PellAnswer pell_from_half_period_with(const HalfPeriod& half, const TermMatrix& product,
                                      const MultiplyAll& multiply_all) {
    PellAnswer answer;
    answer.root = half.root;
    answer.period = half.period;
    const Integer& a0 = half.root;
    const Integer p_before = a0 * product.p_before + product.q_before;
    const Integer& q_before = product.p_before;
    Integer& x = answer.plus.x;
    Integer& y = answer.plus.y;
    if (half.period % 2 == 0) {
        const std::array<Product, 2> products{
            {{&x, &p_before, &p_before}, {&y, &p_before, &q_before}}};
        multiply_all(products);
        x *= 2;
        if (half.middle % 2 == 0)
            x -= half.q_middle;
        else
            x += half.q_middle;
        mpz_divexact(x.get_mpz_t(), x.get_mpz_t(), half.q_middle.get_mpz_t());
        y *= 2;
        mpz_divexact(y.get_mpz_t(), y.get_mpz_t(), half.q_middle.get_mpz_t());
        return answer;
    }
    const Integer p = a0 * product.p + product.q;
    const Integer& q = product.p;
    PellSolution minus;
    Integer t1, t2;
    // The products of a set may run at once, so each needs its own target; t1 and t2 are added
    // only after the whole set is done.
    const std::array<Product, 4> halves{{{&minus.x, &p, &q},
                                         {&t1, &p_before, &q_before},
                                         {&minus.y, &q, &q},
                                         {&t2, &q_before, &q_before}}};
    multiply_all(halves);
    minus.x += t1;
    minus.y += t2;
    const std::array<Product, 2> products{{{&x, &minus.x, &minus.x}, {&y, &minus.x, &minus.y}}};
    multiply_all(products);
    x *= 2;
    x += 1;
    y *= 2;
    answer.minus = std::move(minus);
    return answer;
}

PellAnswer solve_pell(const Integer& n, const Work& work) {
    if (work.threads > 1) return solve_pell_on_threads(n, work);
    TermProduct product;
    product.threads = work.threads;
    const HalfPeriod half = for_each_half_period_term(
        n, [&product](const auto& a) { push_term(product, a); }, work.progress);
    // The parity is known only once the loop has returned. An even period never uses the left
    // column, so its large products can be skipped.
    return pell_from_half_period(half, take_product(product, half.period % 2 == 0));
}

PellAnswer solve_pell_reference(const Integer& n) {
    PellAnswer answer;
    Integer rest;
    mpz_sqrtrem(answer.root.get_mpz_t(), rest.get_mpz_t(), n.get_mpz_t());
    if (rest == 0) return answer;
    const Integer& root = answer.root;
    // P_{k+1} = a_k Q_k - P_k, Q_{k+1} = (n - P_{k+1}^2) / Q_k.
    std::vector<Integer> terms;
    Integer p = 0, q = 1, a = root;
    // The first term equal to 2 a_0 closes the period: n = 7 gives 1, 1, 1, 4. The order matters,
    // since q divides by the old q but needs the new p.
    do {
        p = a * q - p;
        q = (n - p * p) / q;
        a = (root + p) / q;
        terms.push_back(a);
    } while (a != 2 * root);
    answer.period = terms.size();
    // h_k = a_k h_{k-1} + h_{k-2}, k_k likewise, from h_{-1} = 1, h_{-2} = 0, k_{-1} = 0,
    // k_{-2} = 1.  x^2 - n y^2 = (-1)^(k+1) Q_{k+1} at (h_k, k_k), and Q_{jT} = 1.
    Integer h = root, h_before = 1, k = 1, k_before = 0;
    const std::size_t period = terms.size();
    // The convergent just before the end of a period has norm (-1)^T. Odd T therefore needs a
    // second period: n = 13 (T = 5) passes (18, 5) at i = 4 and ends with (649, 180) at i = 9.
    const std::size_t last = period % 2 == 0 ? period - 1 : 2 * period - 1;
    // With T = 1 the solution for -1 is the starting convergent itself, which the loop from i = 1
    // would miss.
    if (period == 1) answer.minus = PellSolution{h, k};
    for (std::size_t i = 1; i <= last; ++i) {
        const Integer& term = terms[(i - 1) % period];
        Integer h_next = term * h + h_before, k_next = term * k + k_before;
        h_before = std::move(h);
        k_before = std::move(k);
        h = std::move(h_next);
        k = std::move(k_next);
        if (i == period - 1 && period % 2 == 1) answer.minus = PellSolution{h, k};
    }
    answer.plus = PellSolution{h, k};
    return answer;
}

// Norms multiply, so two solutions for 1 give another: for n = 7, (8, 3) with itself gives (64 + 7
// * 9, 24 + 24) = (127, 48).
PellSolution next_pell_solution(const PellSolution& first, const PellSolution& current,
                                const Integer& n) {
    return {first.x * current.x + n * first.y * current.y,
            first.x * current.y + first.y * current.x};
}

} // namespace contfrac
