/*
 * Runs the continued fraction of a square root and hands its partial quotients to a callback as
 * they arise, over a full period or only up to its centre. The public functions split n into its
 * integer root and remainder, answer a square at once, and otherwise choose one worker by word
 * size. The fixed-width workers share one template that relies on wrapping unsigned arithmetic,
 * while the GMP workers keep their state in a BigStep that is computed and then advanced. Every
 * worker passes a term on before it tests for the end, so the last term reaches the callback too.
 */
#pragma once

// Template bodies of for_each_period_term and for_each_half_period_term; included by
// quadratic.hpp only.  The steps are inline so that the caller's on_term inlines into them.

#include <cstdint>
#include <utility>

#include "quadratic.hpp"

namespace contfrac {
namespace detail {

__extension__ using Word128 = unsigned __int128;

// The value of 0 <= v < 2^128 as a word pair.
inline Word128 word128_of(const Integer& v) {
    static_assert(GMP_NUMB_BITS == 64, "limbs of 64 bits");
    const mpz_srcptr z = v.get_mpz_t();
    // mpz_getlimbn gives 0 for a limb past the end, so v = 0 needs no case of its own.
    const Word128 low = mpz_getlimbn(z, 0);
    // Held in 128 bits before the shift below, since shifting a 64-bit limb by 64 would be
    // undefined.
    const Word128 high = mpz_size(z) > 1 ? mpz_getlimbn(z, 1) : 0;
    return high << 64 | low;
}

inline Integer integer_of(Word128 v) {
    // Built from two 64-bit halves: 2^64 + 5 starts as 1, is shifted to 2^64, then gains 5.
    Integer r = static_cast<std::uint64_t>(v >> 64);
    r <<= 64;
    r += static_cast<std::uint64_t>(v);
    return r;
}

// Requires v < 2^w. A larger value would silently lose its high bits, which is why the caller's
// words must not be narrower than words_for(n).
template <class W>
W word_of(const Integer& v) {
    if constexpr (sizeof(W) > sizeof(std::uint64_t))
        return word128_of(v);
    else
        return static_cast<W>(mpz_get_ui(v.get_mpz_t())); // v < 2^w by the words
}

// A term as on_term takes it: a machine word, or an Integer past 64 bits.
template <class W, class OnTerm>
inline void pass_term(OnTerm& on_term, W a) {
    // Decided at compile time because a >> 64 is undefined for a 64-bit or narrower word.
    if constexpr (sizeof(W) > sizeof(std::uint64_t)) {
        if (a >> 64 != 0) {
            // The Integer is a temporary, so on_term must copy it to keep it beyond the call.
            on_term(static_cast<const Integer&>(integer_of(a)));
            return;
        }
    }
    on_term(static_cast<std::uint64_t>(a));
}

// Terms a_1 ... a_T from P_1 = root and Q_1 = n - root^2 > 0; returns T.
template <class W, class OnTerm>
std::uint64_t period_words(const W root, const W q_first, OnTerm& on_term,
                           const Progress& progress) {
    const W twice_root = 2 * root;
    // q_before starts as Q_0 = 1, which lets the recurrence for Q hold from the first step.
    W p = root, q = q_first, q_before = 1;
    std::uint64_t done = 0;
    for (;;) {
        // Working in blocks keeps the Progress test out of the inner loop; k counts within the
        // block and done holds the finished blocks.
        for (std::uint64_t k = 1; k <= progress_interval; ++k) {
            const W a = (root + p) / q;
            pass_term<W>(on_term, a);
            // As p <= root, the quotient reaches 2 root only with q = 1 and p = root, which is the
            // end of the period.
            if (a == twice_root) return done + k;
            const W p_next = a * q - p;
            // p - p_next may wrap below zero. For n = 13 the second step computes 4 + 1 * (1 - 2):
            // the product wraps to 2^w - 1 and the sum wraps back to 3.
            const W q_next = q_before + a * (p - p_next); // modulo 2^w, exact
            q_before = q;
            q = q_next;
            p = p_next;
        }
        done += progress_interval;
        if (progress) progress(done);
    }
}

// Terms a_1 ... a_m; sets period, middle and q_middle.
template <class W, class OnTerm>
void half_period_words(const W root, const W q_first, OnTerm& on_term, const Progress& progress,
                       HalfPeriod& half) {
    W p = root, q = q_first, q_before = 1;
    // The centre lies before the first term here, so on_term isn't called and middle stays 0. The
    // loop starts comparing at k = 1 and would miss it: n = 2 would give p_next = p = 1 and a
    // period of 2.
    if (q == 1) { // n = root^2 + 1: Q_0 = Q_1 = 1
        half.period = 1;
        half.q_middle = 1;
        return;
    }
    std::uint64_t done = 0;
    for (;;) {
        for (std::uint64_t k = 1; k <= progress_interval; ++k) {
            const W a = (root + p) / q;
            pass_term<W>(on_term, a);
            const W p_next = a * q - p;
            const W q_next = q_before + a * (p - p_next);
            // For n = 7 the second step has p_next = p = 1, so m = 2 and T = 4. For n = 13 it has
            // q_next = q = 3, so m = 2 and T = 5.
            if (p_next == p || q_next == q) {
                half.middle = done + k;
                half.period = 2 * half.middle + (p_next == p ? 0 : 1);
                // q is still Q_m because the state hasn't been advanced; in the even case q_next
                // may differ from it.
                if constexpr (sizeof(W) > sizeof(std::uint64_t))
                    half.q_middle = integer_of(q);
                else
                    half.q_middle = static_cast<std::uint64_t>(q);
                return;
            }
            q_before = q;
            q = q_next;
            p = p_next;
        }
        done += progress_interval;
        if (progress) progress(done);
    }
}

// One step in GMP's integers: a = floor((root + p) / q), then p_next and q_next.
struct BigStep {
    // One object lives through the whole loop, so the GMP storage is reused from step to step; t
    // is scratch.
    Integer p, q, q_before, a, p_next, q_next, t;
};

// Leaves p, q and q_before as they were, so a caller can compare old and new values before
// big_advance.
inline void big_step(BigStep& s, const Integer& root) {
    mpz_add(s.t.get_mpz_t(), root.get_mpz_t(), s.p.get_mpz_t());
    mpz_fdiv_q(s.a.get_mpz_t(), s.t.get_mpz_t(), s.q.get_mpz_t());
    mpz_mul(s.p_next.get_mpz_t(), s.a.get_mpz_t(), s.q.get_mpz_t());
    mpz_sub(s.p_next.get_mpz_t(), s.p_next.get_mpz_t(), s.p.get_mpz_t());
    // t held root + p until the division; from here it is the signed difference p - p_next, which
    // needs no wrapping.
    mpz_sub(s.t.get_mpz_t(), s.p.get_mpz_t(), s.p_next.get_mpz_t());
    mpz_mul(s.q_next.get_mpz_t(), s.a.get_mpz_t(), s.t.get_mpz_t());
    mpz_add(s.q_next.get_mpz_t(), s.q_next.get_mpz_t(), s.q_before.get_mpz_t());
}

// Swaps exchange the numbers without copying their limbs. The order matters: q must move to
// q_before before q_next replaces it. What remains in p_next and q_next is stale until the next
// big_step overwrites it.
inline void big_advance(BigStep& s) {
    mpz_swap(s.q_before.get_mpz_t(), s.q.get_mpz_t());
    mpz_swap(s.q.get_mpz_t(), s.q_next.get_mpz_t());
    mpz_swap(s.p.get_mpz_t(), s.p_next.get_mpz_t());
}

// Even for a huge n a term that fits goes out as a word, so callers take their cheap path whenever
// they can.
template <class OnTerm>
inline void pass_big_term(OnTerm& on_term, const Integer& a) {
    if (mpz_fits_ulong_p(a.get_mpz_t()) != 0)
        on_term(static_cast<std::uint64_t>(mpz_get_ui(a.get_mpz_t())));
    else
        on_term(a);
}

template <class OnTerm>
std::uint64_t period_big(const Integer& root, const Integer& q_first, OnTerm& on_term,
                         const Progress& progress) {
    const Integer twice_root = 2 * root;
    BigStep s;
    s.p = root;
    s.q = q_first;
    s.q_before = 1;
    for (std::uint64_t k = 1;; ++k) {
        big_step(s, root);
        pass_big_term(on_term, s.a);
        // Tested before big_advance, so k is the number of terms passed, the last one included.
        if (s.a == twice_root) return k;
        big_advance(s);
        if (progress && k % big_progress_interval == 0) progress(k);
    }
}

template <class OnTerm>
void half_period_big(const Integer& root, const Integer& q_first, OnTerm& on_term,
                     const Progress& progress, HalfPeriod& half) {
    // Same special case as in half_period_words: T = 1 has no term before its centre.
    if (q_first == 1) {
        half.period = 1;
        half.q_middle = 1;
        return;
    }
    BigStep s;
    s.p = root;
    s.q = q_first;
    s.q_before = 1;
    for (std::uint64_t k = 1;; ++k) {
        big_step(s, root);
        pass_big_term(on_term, s.a);
        // Kept in a variable because it both ends the loop and settles the parity of the period.
        const bool even = s.p_next == s.p;
        if (even || s.q_next == s.q) {
            half.middle = k;
            half.period = 2 * k + (even ? 0 : 1);
            half.q_middle = s.q;
            return;
        }
        big_advance(s);
        if (progress && k % big_progress_interval == 0) progress(k);
    }
}

} // namespace detail

inline Words words_for(const Integer& n) {
    // Exact for base 2, and 1 for n = 0. Each limit below is 2w - 2 bits: n < 2^62 gives root <
    // 2^31, so 2 root fits in 32 bits.
    const std::size_t bits = mpz_sizeinbase(n.get_mpz_t(), 2); // n < 2^bits
    if (bits <= 62) return Words::w32;
    if (bits <= 126) return Words::w64;
    if (bits <= 254) return Words::w128;
    return Words::big;
}

template <class OnTerm>
QuadraticPeriod for_each_period_term(const Integer& n, OnTerm&& on_term, const Progress& progress) {
    // on_term is passed on as an lvalue, so state it gathers stays in the caller's own object.
    return for_each_period_term(n, words_for(n), on_term, progress);
}

template <class OnTerm>
QuadraticPeriod for_each_period_term(const Integer& n, Words words, OnTerm&& on_term,
                                     const Progress& progress) {
    QuadraticPeriod result;
    Integer q_first;
    mpz_sqrtrem(result.root.get_mpz_t(), q_first.get_mpz_t(), n.get_mpz_t());
    // A zero remainder means a square: period stays 0 and on_term isn't called. Going on would
    // divide by q = 0.
    if (q_first == 0) return result;
    using detail::word_of;
    switch (words) {
    case Words::w32:
        result.period = detail::period_words(word_of<std::uint32_t>(result.root),
                                             word_of<std::uint32_t>(q_first), on_term, progress);
        break;
    case Words::w64:
        result.period = detail::period_words(word_of<std::uint64_t>(result.root),
                                             word_of<std::uint64_t>(q_first), on_term, progress);
        break;
    case Words::w128:
        result.period = detail::period_words(word_of<detail::Word128>(result.root),
                                             word_of<detail::Word128>(q_first), on_term, progress);
        break;
    case Words::big:
        result.period = detail::period_big(result.root, q_first, on_term, progress);
        break;
    }
    return result;
}

template <class OnTerm>
HalfPeriod for_each_half_period_term(const Integer& n, OnTerm&& on_term, const Progress& progress) {
    return for_each_half_period_term(n, words_for(n), on_term, progress);
}

template <class OnTerm>
HalfPeriod for_each_half_period_term(const Integer& n, Words words, OnTerm&& on_term,
                                     const Progress& progress) {
    HalfPeriod half;
    Integer q_first;
    mpz_sqrtrem(half.root.get_mpz_t(), q_first.get_mpz_t(), n.get_mpz_t());
    // For a square only root is set; the workers below would divide by zero.
    if (q_first == 0) return half;
    using detail::word_of;
    switch (words) {
    case Words::w32:
        detail::half_period_words(word_of<std::uint32_t>(half.root),
                                  word_of<std::uint32_t>(q_first), on_term, progress, half);
        break;
    case Words::w64:
        detail::half_period_words(word_of<std::uint64_t>(half.root),
                                  word_of<std::uint64_t>(q_first), on_term, progress, half);
        break;
    case Words::w128:
        detail::half_period_words(word_of<detail::Word128>(half.root),
                                  word_of<detail::Word128>(q_first), on_term, progress, half);
        break;
    case Words::big:
        // root is passed by reference into the same half that the worker fills, so the worker must
        // leave half.root alone while it runs.
        detail::half_period_big(half.root, q_first, on_term, progress, half);
        break;
    }
    return half;
}

} // namespace contfrac
