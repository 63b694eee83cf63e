/*
 * Steps the complete quotients (sqrt(n) + p) / q with only the current p and q and the previous q
 * in memory, handing out each term as it is found.
 */
#pragma once

// Template body of for_each_period_term; included by quadratic.hpp only.

#include "engine/quadratic.hpp"

namespace contfrac {

template <class OnTerm>
QuadraticPeriod for_each_period_term(const Integer& n, OnTerm&& on_term,
                                     const Progress& progress) {
    QuadraticPeriod result;
    result.root = sqrt(n);
    if (result.root * result.root == n) return result;
    const Integer twice_root = 2 * result.root;
    Integer p = result.root, q = n - result.root * result.root, q_before = 1, a, p_next;
    for (;;) {
        a = (result.root + p) / q;
        on_term(static_cast<const Integer&>(a));
        ++result.period;
        if (progress && result.period % (1u << 20) == 0) progress(result.period);
        // The term 2 root occurs only at the period's end: n = 7 has root 2 and gives 1, 1, 1, 4,
        // so T = 4.
        if (a == twice_root) return result;
        p_next = a * q - p;
        const Integer q_next = q_before + a * (p - p_next);
        q_before = q;
        q = q_next;
        p = p_next;
    }
}

} // namespace contfrac
