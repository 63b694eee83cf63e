/*
 * Walks the continued fraction of sqrt(n) in exact integers, handing each step to the callback
 * before the next is computed, and returns the root and the period length.
 */
#include "engine/pell/sqrt_steps.hpp"

#include <utility>

namespace contfrac {

QuadraticPeriod for_each_sqrt_step(const Integer& n,
                                   const std::function<void(const SqrtStep& step)>& on) {
    QuadraticPeriod period;
    period.root = sqrt(n);
    // A square must stop at k = 0: its Q_1 would be 0, and the next step divides by it.
    const bool square = period.root * period.root == n;
    SqrtStep s;
    s.p_quotient = 0;
    s.q_quotient = 1;
    Integer p_before = 1, q_before = 0; // p_{k-1}, q_{k-1}, from p_{-1} = 1, q_{-1} = 0
    Integer p_twice_before = 0, q_twice_before = 1;
    for (std::uint64_t k = 0;; ++k) {
        s.k = k;
        s.a = (period.root + s.p_quotient) / s.q_quotient;
        s.p = s.a * p_before + p_twice_before;
        s.q = s.a * q_before + q_twice_before;
        s.norm = s.p * s.p - n * s.q * s.q;
        // s is reused for the next step, so a callback must copy what it keeps.
        on(s);
        // The period ends at the first k >= 1 with Q_k = 1, where a_k = 2 root.
        if (square || (k > 0 && s.q_quotient == 1)) {
            period.period = k;
            return period;
        }
        p_twice_before = std::move(p_before);
        p_before = s.p;
        q_twice_before = std::move(q_before);
        q_before = s.q;
        Integer next_p = s.a * s.q_quotient - s.p_quotient;
        // The division is exact. For n = 7, Q runs 1, 3, 2, 3, 1, so the period is 4.
        s.q_quotient = (n - next_p * next_p) / s.q_quotient;
        s.p_quotient = std::move(next_p);
    }
}

} // namespace contfrac
