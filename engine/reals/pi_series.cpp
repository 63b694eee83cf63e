#include "engine/reals/pi_series.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/cores.hpp"
#include "engine/integers/flint_values.hpp"
#include "engine/integers/newton.hpp"
#include "engine/integers/products.hpp"

// Chudnovsky's series: pi = 426880 sqrt(10005) / S with
// S = sum_{k >= 0} A(k) prod_{j = 1..k} p(j) / q(j), A(k) = 13591409 + 545140134 k,
// p(j) = -(6j - 5)(2j - 1)(6j - 1), q(j) = j^3 640320^3 / 24.  |p(j) / q(j)| < 72 24 / 640320^3
// = 1 / 151931373056000, about 47.11 bits a term.
//
// By binary splitting a range [a, b) of terms is P = prod p, Q = prod q and
// T = sum_k A(k) prod_{a <= j <= k} p(j) prod_{k < j < b} q(j); neighbours join as
// T = T_l Q_r + P_l T_r, P = P_l P_r, Q = Q_l Q_r, and S = T(0, N) / Q(0, N), the term k = 0
// a leaf with P = Q = 1.  Then pi = 4270934400 Q / (T sqrt(10005)), 4270934400 = 426880 10005:
// Q and T cut to w bits, 1 / T and 1 / sqrt(10005) by Newton's iteration, two products, each
// step's relative error bounded and their sum, with the tail's, in the radius.

namespace contfrac {
namespace {

struct Range {
    Integer p;
    Integer q;
    Integer t;
};

// Ranges of this many terms and more are split on two threads when allowed.
constexpr std::uint64_t threaded_terms = 128;

// log2 of 151931373056000 is 47.1103...: a bound from below.
constexpr double bits_a_term = 47.11;

// The range [a, b); its P only when a range to its right will need it.
void sum_range(Range& out, std::uint64_t a, std::uint64_t b, bool need_p, bool threaded) {
    if (threaded) release_flint_at_thread_exit(); // FLINT's blocks of the worker's products
    if (b - a == 1) {
        if (a == 0) {
            out.p = 1;
            out.q = 1;
            out.t = 13591409;
            return;
        }
        // Each factor is below 2^64 while a < 2^60 / 6.
        mpz_set_ui(out.p.get_mpz_t(), 6 * a - 5);
        mpz_mul_ui(out.p.get_mpz_t(), out.p.get_mpz_t(), 2 * a - 1);
        mpz_mul_ui(out.p.get_mpz_t(), out.p.get_mpz_t(), 6 * a - 1);
        mpz_neg(out.p.get_mpz_t(), out.p.get_mpz_t());
        mpz_set_ui(out.q.get_mpz_t(), a);
        mpz_mul_ui(out.q.get_mpz_t(), out.q.get_mpz_t(), a);
        mpz_mul_ui(out.q.get_mpz_t(), out.q.get_mpz_t(), a);
        mpz_mul_ui(out.q.get_mpz_t(), out.q.get_mpz_t(), 10939058860032000);
        Integer factor;
        mpz_set_ui(factor.get_mpz_t(), 545140134);
        mpz_mul_ui(factor.get_mpz_t(), factor.get_mpz_t(), a);
        mpz_add_ui(factor.get_mpz_t(), factor.get_mpz_t(), 13591409);
        mpz_mul(out.t.get_mpz_t(), out.p.get_mpz_t(), factor.get_mpz_t());
        return;
    }
    const std::uint64_t m = a + (b - a) / 2;
    const bool split = threaded && b - a >= threaded_terms;
    Range left;
    Range right;
    if (split) {
        tbb::parallel_invoke([&] { sum_range(left, a, m, true, threaded); },
                             [&] { sum_range(right, m, b, need_p, threaded); });
    } else {
        sum_range(left, a, m, true, threaded);
        sum_range(right, m, b, need_p, threaded);
    }
    Integer cross;
    const auto join_t = [&] { mul(out.t, left.t, right.q); };
    const auto join_cross = [&] { mul(cross, left.p, right.t); };
    const auto join_q = [&] { mul(out.q, left.q, right.q); };
    const auto join_p = [&] {
        if (need_p) mul(out.p, left.p, right.p);
    };
    if (split) {
        tbb::parallel_invoke(join_t, join_cross, join_q, join_p);
    } else {
        join_t();
        join_cross();
        join_q();
        join_p();
    }
    out.t += cross;
}

void sum_series(arb_t out, unsigned long w, bool threaded) {
    // Term k is below A(k) r^k, r = 2^-47.11, and A(k + 1) <= 2 A(k): the tail from N is below
    // 2 A(N) r^N <= 2^(31.1 - 47.11 N) (N + 1), relative to S > 13591408 > 2^23 below 2^-w once
    // 47.11 N >= w + 8.1 + log2(N + 1).
    const double wanted = static_cast<double>(w) + 9;
    auto n = static_cast<std::uint64_t>(std::ceil(wanted / bits_a_term)) + 1;
    while (static_cast<double>(n) * bits_a_term < wanted + std::log2(static_cast<double>(n + 1)))
        ++n;
    Range sum;
    Approximation root; // near 2^(w+7) / sqrt(10005), 4^6 < 10005 <= 4^7
    const auto series = [&] { sum_range(sum, 0, n, false, threaded); };
    const auto square_root = [&] {
        if (threaded) release_flint_at_thread_exit();
        root = inverse_sqrt(10005, 7, w);
    };
    if (threaded) {
        tbb::parallel_invoke(series, square_root);
    } else {
        series();
        square_root();
    }
    Integer q, t;
    const long q_shift = top_bits(q, sum.q, w);
    const long t_shift = top_bits(t, sum.t, w);
    sum = Range{};
    // z near 2^(2w) / t, then m = floor(floor(q z / 2^w) y / 2^w) near
    // Q / (T sqrt(10005)) 2^(w + 7 + t_shift - q_shift).
    const Approximation inverse = reciprocal(t);
    Integer m;
    mul(m, q, inverse.value);
    mpz_fdiv_q_2exp(m.get_mpz_t(), m.get_mpz_t(), w);
    Integer product;
    mul(product, m, root.value);
    mpz_fdiv_q_2exp(product.get_mpz_t(), product.get_mpz_t(), w);
    mpz_mul_ui(product.get_mpz_t(), product.get_mpz_t(), 4270934400);
    // Relative errors, in units of 2^-w: cutting Q and T, 2 each; 1 / t and 1 / sqrt(10005),
    // their errors over values above 2^w; the two floors of values above 2^(w-1) - 2, 2 each
    // and a little; the tail, 1.  Their sum u is small, so the product of the factors 1 + d_i
    // is within u (1 + u 2^-w) of 1: the midpoint is within 3.15 u 2^-w of pi, 3.2 taken.
    const double units = 9.001 + inverse.error + root.error;
    arf_set_mpz(arb_midref(out), product.get_mpz_t());
    arf_mul_2exp_si(arb_midref(out), arb_midref(out),
                    -static_cast<slong>(w + 7) - t_shift + q_shift);
    mag_set_ui(arb_radref(out), static_cast<ulong>(std::ceil(3.2 * units)));
    mag_mul_2exp_si(arb_radref(out), arb_radref(out), -static_cast<slong>(w));
}

} // namespace

void pi_series_ball(arb_t out, unsigned long w, unsigned threads) {
    if (threads >= 2) {
        tbb::task_arena(arena_threads(threads)).execute([&] { sum_series(out, w, true); });
    } else {
        sum_series(out, w, false);
    }
}

void pi_ball(arb_t out, slong prec, unsigned threads) {
    if (prec < (threads >= 2 ? pi_series_threaded_bits : pi_series_bits)) {
        arb_const_pi(out, prec);
        return;
    }
    pi_series_ball(out, static_cast<unsigned long>(std::max<slong>(prec, 2) + 24), threads);
    arb_set_round(out, out, prec);
}

} // namespace contfrac
