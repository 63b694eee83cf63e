#pragma once

// The continued fraction of sqrt(n) for any n >= 0, exact in integers:
// sqrt(n) = [root; a_1, ..., a_T, a_1, ...] with a_T = 2 root, through the complete quotients
// (sqrt(n) + P_k) / Q_k, P_1 = root, Q_1 = n - root^2,
// a_k = floor((root + P_k) / Q_k), P_{k+1} = a_k Q_k - P_k, Q_{k+1} = Q_{k-1} + a_k (P_k - P_{k+1}).

#include <cstdint>
#include <functional>

#include "engine/integer.hpp"

namespace contfrac {

// The root floor(sqrt(n)) and the period T; a square (0, 1, 4, ...) has period 0.
struct QuadraticPeriod {
    Integer root;
    std::uint64_t period = 0;
};

// Called now and then during long work with the number of terms done so far.
using Progress = std::function<void(std::uint64_t terms)>;

// Calls on_term(a_k) for k = 1 ... T in order, without storing the terms.  Each term is
// passed as a std::uint64_t when the engine holds it in a machine word, else as an Integer,
// so on_term takes both (a generic lambda does).
template <class OnTerm>
QuadraticPeriod for_each_period_term(const Integer& n, OnTerm&& on_term,
                                     const Progress& progress = {});

} // namespace contfrac

#include "engine/quadratic_impl.hpp"
