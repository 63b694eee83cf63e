#pragma once

// The continued fraction of sqrt(n) for any n >= 0, exact in integers:
// sqrt(n) = [root; a_1, ..., a_T, a_1, ...] with a_T = 2 root, through the complete quotients
// (sqrt(n) + P_k) / Q_k, P_1 = root, Q_1 = n - root^2,
// a_k = floor((root + P_k) / Q_k), P_{k+1} = a_k Q_k - P_k, Q_{k+1} = Q_{k-1} + a_k (P_k -
// P_{k+1}).
//
// P_k and Q_k are held in the narrowest unsigned words of w bits that hold 2 root: every value
// the step needs lies in [0, 2 root] (0 < P_k <= root, 0 < Q_k <= 2 root, a_k Q_k <= root + P_k),
// and a_k (P_k - P_{k+1}) is used modulo 2^w only, so the wrapped sum Q_{k+1} is exact.  Hence
// 32-bit words for n < 2^62, 64-bit for n < 2^126, 128-bit for n < 2^254, GMP's beyond.

#include <cstdint>
#include <functional>

#include "../integers/integer.hpp"

namespace contfrac {

// The root floor(sqrt(n)) and the period T; a square (0, 1, 4, ...) has period 0.
struct QuadraticPeriod {
    Integer root;
    std::uint64_t period = 0;
};

// Called now and then during long work with the number of terms done so far.
using Progress = std::function<void(std::uint64_t terms)>;

// Terms between two calls of a Progress, in machine words.
inline constexpr std::uint64_t progress_interval = std::uint64_t{1} << 20;

// The same in GMP's integers, whose steps are divisions of numbers past 254 bits: a call each
// 1024 of them costs nothing beside them, and lets a caller that stops the work in its Progress
// stop it at once, where 2^20 steps of a number of 10^5 bits take minutes.
inline constexpr std::uint64_t big_progress_interval = 1024;

// The words the steps are done in.
enum class Words { w32, w64, w128, big };

// The narrowest words for n.
inline Words words_for(const Integer& n);

// Calls on_term(a_k) for k = 1 ... T in order, without storing the terms.  Each term is
// passed as a std::uint64_t when the engine holds it in a machine word, else as an Integer,
// so on_term takes both (a generic lambda does).  For n < 2^128 every term is a word but
// possibly a_T = 2 root, since a_k <= root for k < T.
template <class OnTerm>
QuadraticPeriod for_each_period_term(const Integer& n, OnTerm&& on_term,
                                     const Progress& progress = {});

// The same in the given words, which must be words_for(n) or wider (tests run each n through
// every path that can take it).
template <class OnTerm>
QuadraticPeriod for_each_period_term(const Integer& n, Words words, OnTerm&& on_term,
                                     const Progress& progress = {});

// The first half of the period, which is a palindrome a_1 ... a_{T-1} followed by 2 root.
// Even T = 2m: m is the first k >= 1 with P_k = P_{k+1}; odd T = 2m + 1: the first k >= 0
// with Q_k = Q_{k+1}.  q_middle is Q_m, the denominator at the centre.
struct HalfPeriod {
    Integer root;
    std::uint64_t period = 0; // T; 0 for a square
    std::uint64_t middle = 0; // m = floor(T / 2)
    Integer q_middle;
};

// Calls on_term(a_k) for k = 1 ... m as for_each_period_term does, and stops there.
template <class OnTerm>
HalfPeriod for_each_half_period_term(const Integer& n, OnTerm&& on_term,
                                     const Progress& progress = {});
template <class OnTerm>
HalfPeriod for_each_half_period_term(const Integer& n, Words words, OnTerm&& on_term,
                                     const Progress& progress = {});

} // namespace contfrac

#include "quadratic_impl.hpp"
