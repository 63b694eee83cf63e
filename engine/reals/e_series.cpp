#include "engine/reals/e_series.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/cores.hpp"
#include "engine/integers/flint_values.hpp"
#include "engine/integers/newton.hpp"
#include "engine/integers/products.hpp"

// e = sum_{k >= 0} 1 / k!.  By binary splitting a range [a, b) of terms is Q = prod_{a <= j < b} j
// (1 for j = 0) and T = sum_k prod_{k < j < b} j; neighbours join as T = T_l Q_r + T_r,
// Q = Q_l Q_r, and the sum of the first N terms is T(0, N) / Q(0, N) = T / (N - 1)!.  Then
// Q and T cut to w bits, 1 / Q by Newton's iteration and one product, each step's relative
// error bounded and their sum, with the tail's, in the radius.

namespace contfrac {
namespace {

struct Range {
    Integer q;
    Integer t;
};

// Ranges of this many terms and more are split on two threads when allowed.
constexpr std::uint64_t threaded_terms = 256;

void sum_range(Range& out, std::uint64_t a, std::uint64_t b, bool threaded) {
    if (threaded) release_flint_at_thread_exit(); // FLINT's blocks of the worker's products
    if (b - a == 1) {
        out.q = static_cast<unsigned long>(std::max<std::uint64_t>(a, 1));
        out.t = 1;
        return;
    }
    const std::uint64_t m = a + (b - a) / 2;
    const bool split = threaded && b - a >= threaded_terms;
    Range left;
    Range right;
    if (split) {
        tbb::parallel_invoke([&] { sum_range(left, a, m, threaded); },
                             [&] { sum_range(right, m, b, threaded); });
    } else {
        sum_range(left, a, m, threaded);
        sum_range(right, m, b, threaded);
    }
    const auto join_t = [&] { mul(out.t, left.t, right.q); };
    const auto join_q = [&] { mul(out.q, left.q, right.q); };
    if (split) {
        tbb::parallel_invoke(join_t, join_q);
    } else {
        join_t();
        join_q();
    }
    out.t += right.t;
}

void sum_series(arb_t out, unsigned long w, bool threaded) {
    // The tail from N is below 2 / N!, relative to e > 2 below 2^-w once log2 N! >= w.
    std::uint64_t n = 2;
    while (std::lgamma(static_cast<double>(n) + 1) / std::log(2.0) < static_cast<double>(w) + 1)
        n += std::max<std::uint64_t>(n / 16, 1);
    Range sum;
    sum_range(sum, 0, n, threaded);
    Integer q, t;
    const long q_shift = top_bits(q, sum.q, w);
    const long t_shift = top_bits(t, sum.t, w);
    sum = Range{};
    // z near 2^(2w) / q, then m = floor(t z / 2^w) near T / Q 2^(w + q_shift - t_shift).
    const Approximation inverse = reciprocal(q);
    Integer m;
    mul(m, t, inverse.value);
    mpz_fdiv_q_2exp(m.get_mpz_t(), m.get_mpz_t(), w);
    // Relative errors, in units of 2^-w: cutting Q and T, 2 each; 1 / q, its error over a value
    // above 2^w; the floor of a value above 2^(w-1) - 1, 2 and a little; the tail, 1.  Their
    // sum u is small, so the midpoint is within e u (1 + u 2^-w) 2^-w of e, 2.75 u 2^-w taken.
    const double units = 7.001 + inverse.error;
    arf_set_mpz(arb_midref(out), m.get_mpz_t());
    arf_mul_2exp_si(arb_midref(out), arb_midref(out), -static_cast<slong>(w) - q_shift + t_shift);
    mag_set_ui(arb_radref(out), static_cast<ulong>(std::ceil(2.75 * units)));
    mag_mul_2exp_si(arb_radref(out), arb_radref(out), -static_cast<slong>(w));
}

} // namespace

void e_series_ball(arb_t out, unsigned long w, unsigned threads) {
    if (threads >= 2) {
        tbb::task_arena(arena_threads(threads)).execute([&] { sum_series(out, w, true); });
    } else {
        sum_series(out, w, false);
    }
}

void e_ball(arb_t out, slong prec, unsigned threads) {
    if (prec < (threads >= 2 ? e_series_threaded_bits : e_series_bits)) {
        arb_const_e(out, prec);
        return;
    }
    e_series_ball(out, static_cast<unsigned long>(std::max<slong>(prec, 2) + 24), threads);
    arb_set_round(out, out, prec);
}

} // namespace contfrac
