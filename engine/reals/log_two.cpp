#include "engine/reals/log_two.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/cores.hpp"
#include "engine/integers/flint_values.hpp"
#include "engine/integers/ntt_product.hpp"

// log 2 = 1/2160 sum_{k >= 0} (1794 k + 1497) prod_{j = 1..k} p(j) / q(j), with
// p(j) = j (2j - 1) and q(j) = 216 (6j + 1) (6j + 5): a hypergeometric series of ratio below
// 1/3888, about 11.9 bits a term (J. Zuniga, 2024), where the three atanh series of a Machin-like
// formula need about 61 000 terms for 336 000 bits, against 28 000 here.
//
// By binary splitting, a range [a, b) of terms is P = prod p, Q = prod q and
// T = sum_k A(k) prod_{a <= j <= k} p(j) prod_{k < j < b} q(j); neighbours [a, m) and [m, b) join
// as T = T_l Q_r + P_l T_r, P = P_l P_r, Q = Q_l Q_r, and the sum is T(0, N) / Q(0, N), the
// term k = 0 a leaf with p = q = 1.  The values are FLINT's integers, held in a word while small,
// and the large products go to the engine's transforms.

namespace contfrac {
namespace {

struct Range {
    FlintInteger p;
    FlintInteger q;
    FlintInteger t;
};

// Ranges of this many terms and more are split on two threads when allowed.
constexpr std::uint64_t threaded_terms = 256;

// r = a b, r neither a nor b.
void multiply(fmpz_t r, const fmpz_t a, const fmpz_t b) {
    const auto an = static_cast<std::size_t>(fmpz_size(a));
    const auto bn = static_cast<std::size_t>(fmpz_size(b));
    if (!ntt_takes(std::min(an, bn))) {
        fmpz_mul(r, a, b);
        return;
    }
    // Both are past a word, so FLINT holds them as GMP's integers.
    const mpz_srcptr x = COEFF_TO_PTR(*a), y = COEFF_TO_PTR(*b);
    const mpz_ptr z = _fmpz_promote(r);
    mp_limb_t* limbs = mpz_limbs_write(z, static_cast<mp_size_t>(an + bn));
    if (an >= bn)
        ntt_mul(limbs, mpz_limbs_read(x), an, mpz_limbs_read(y), bn);
    else
        ntt_mul(limbs, mpz_limbs_read(y), bn, mpz_limbs_read(x), an);
    mpz_limbs_finish(z, static_cast<mp_size_t>(an + bn));
    if ((fmpz_sgn(a) < 0) != (fmpz_sgn(b) < 0)) mpz_neg(z, z);
}

// The range [a, b); its P only when a range to its right will need it.
void sum_range(Range& out, std::uint64_t a, std::uint64_t b, bool need_p, bool threaded) {
    if (threaded) release_flint_at_thread_exit(); // the worker's integer blocks
    if (b - a == 1) {
        if (a == 0) {
            fmpz_one(out.p.value);
            fmpz_one(out.q.value);
            fmpz_set_ui(out.t.value, 1497);
            return;
        }
        fmpz_set_ui(out.p.value, a * (2 * a - 1));
        fmpz_set_ui(out.q.value, 216 * (6 * a + 1));
        fmpz_mul_ui(out.q.value, out.q.value, 6 * a + 5);
        fmpz_mul_ui(out.t.value, out.p.value, 1794 * a + 1497);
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
    FlintInteger cross;
    const auto join_t = [&] {
        multiply(out.t.value, left.t.value, right.q.value);
        multiply(cross.value, left.p.value, right.t.value);
    };
    const auto join_pq = [&] {
        multiply(out.q.value, left.q.value, right.q.value);
        if (need_p) multiply(out.p.value, left.p.value, right.p.value);
    };
    if (split) {
        tbb::parallel_invoke(join_t, join_pq);
    } else {
        join_t();
        join_pq();
    }
    fmpz_add(out.t.value, out.t.value, cross.value);
}

void sum_series(arb_t out, slong prec, bool threaded) {
    // Term k is below (1794 k + 1497) 3888^-k, and the tail from N below (N + 1) 3888^-N once
    // divided by 2160: N terms with 3888^N > 2^(prec + 8) (N + 1).
    const double bits_a_term = std::log2(3888.0);
    const double wanted = static_cast<double>(prec) + 8;
    auto n = static_cast<std::uint64_t>(std::ceil(wanted / bits_a_term)) + 1;
    while (static_cast<double>(n) * bits_a_term < wanted + std::log2(static_cast<double>(n + 1)))
        ++n;
    Range sum;
    sum_range(sum, 0, n, false, threaded);
    fmpz_mul_ui(sum.q.value, sum.q.value, 2160);
    // Both rounded first: dividing them whole costs more.
    RealBall numerator, denominator;
    arb_set_round_fmpz(numerator.value, sum.t.value, prec + 8);
    arb_set_round_fmpz(denominator.value, sum.q.value, prec + 8);
    arb_div(out, numerator.value, denominator.value, prec);
    const double tail_bits =
        static_cast<double>(n) * bits_a_term - std::log2(static_cast<double>(n + 1));
    arb_add_error_2exp_si(out, -static_cast<slong>(std::floor(tail_bits)));
}

} // namespace

void log_two_ball(arb_t out, slong prec, unsigned threads) {
    const slong guard = std::max<slong>(prec, 2) + 16;
    if (threads >= 2) {
        tbb::task_arena(arena_threads(threads)).execute([&] { sum_series(out, guard, true); });
    } else {
        sum_series(out, guard, false);
    }
    arb_set_round(out, out, prec);
}

} // namespace contfrac
