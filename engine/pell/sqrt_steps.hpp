#pragma once

// The working of one period of sqrt(n), step by step, in big integers of any size.

#include <cstdint>
#include <functional>

#include "../integers/integer.hpp"
#include "quadratic.hpp"

namespace contfrac {

// Step k: the term a_k of the complete quotient (P_k + sqrt n) / Q_k, the convergent
// p_k / q_k, and its norm p_k^2 - n q_k^2 = (-1)^(k+1) Q_{k+1}.
struct SqrtStep {
    std::uint64_t k = 0;
    Integer a;
    Integer p_quotient; // P_k
    Integer q_quotient; // Q_k
    Integer p;
    Integer q;
    Integer norm;
};

// Calls on(step) for k = 0 ... T, from P_0 = 0, Q_0 = 1:
// a_k = floor((root + P_k) / Q_k), P_{k+1} = a_k Q_k - P_k, Q_{k+1} = (n - P_{k+1}^2) / Q_k,
// p_k = a_k p_{k-1} + p_{k-2}, q_k = a_k q_{k-1} + q_{k-2}.  A square has the one step k = 0.
QuadraticPeriod for_each_sqrt_step(const Integer& n,
                                   const std::function<void(const SqrtStep& step)>& on);

} // namespace contfrac
