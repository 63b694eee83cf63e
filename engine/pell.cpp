#include "engine/pell.hpp"

namespace contfrac {

PellAnswer solve_pell(const Integer& n, const Work& work) {
    PellAnswer answer;
    Integer h2 = 0, h1 = 1, k2 = 1, k1 = 0;
    Integer h, k;
    const QuadraticPeriod period = for_each_period_term(
        n,
        [&](const auto& a) {
            const Integer term(a);
            h = term * h1 + h2;
            k = term * k1 + k2;
            h2 = h1;
            h1 = h;
            k2 = k1;
            k1 = k;
        },
        work.progress);
    answer.root = period.root;
    answer.period = period.period;
    if (period.period == 0) return answer;
    // Convergent T - 1: h2 / k2 after a_T, seeded with a_0.
    Integer x = period.root * h2 + (h2 == 0 ? Integer(1) : Integer(0));
    (void)x;
    return answer;
}

PellSolution next_pell_solution(const PellSolution& first, const PellSolution& current,
                                const Integer& n) {
    return {first.x * current.x + n * first.y * current.y,
            first.x * current.y + first.y * current.x};
}

} // namespace contfrac
