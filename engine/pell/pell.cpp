// Pell's equation on this thread or on several, and by the plain way for tests.

#include "engine/pell/pell.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/pell/block_tree.hpp"
#include "engine/pell/from_half_period.hpp"
#include "engine/pell/term_product.hpp"

namespace contfrac {

PellAnswer solve_pell(const Integer& n, const Work& work) {
    if (work.threads > 1) return solve_pell_on_threads(n, work);
    TermProduct product;
    product.threads = work.threads;
    const HalfPeriod half = for_each_half_period_term(
        n, [&product](const auto& a) { push_term(product, a); }, work.progress);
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
    const std::size_t last = period % 2 == 0 ? period - 1 : 2 * period - 1;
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

PellSolution next_pell_solution(const PellSolution& first, const PellSolution& current,
                                const Integer& n) {
    return {first.x * current.x + n * first.y * current.y,
            first.x * current.y + first.y * current.x};
}

} // namespace contfrac
