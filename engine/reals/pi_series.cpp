#include "engine/reals/pi_series.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

// A factor of a range: the integer 2^exp value within a relative err 2^-cap of the true one,
// cap the range's bits kept (w + guard_bits); exp = err = 0 while exact.
struct Part {
    Integer value;
    long exp = 0;
    double err = 0;
};

struct Range {
    Part p;
    Part q;
    Part t;
};

// Ranges of this many terms and more are split on two threads when allowed.
constexpr std::uint64_t threaded_terms = 128;

// Bits kept past w in the factors of the upper ranges, where Q and T outgrow w.  Each cut
// costs a relative 2^(1 - cap); a few dozen of them on the top levels stay far below 2^-w.
constexpr unsigned long guard_bits = 64;

// The top ranges' products are the memory's peak: a transform product holds some fifteen
// times its result.  Ranges whose Q may pass split_share w bits sum their halves one after the
// other, and those past join_share w bits join one product at a time.  At 350 Mbit on 15
// threads (bench/constant_balls, peak and time) neither: 3.1 GB, 13.5 s; the halves past w:
// 2.9 GB, 15.6 s; the joins past 2 w too: 2.0 GB, 19.3 s; both past w: 1.7 GB, 22.0 s, the top
// products each on one thread.  At 3.5 Gbit, both past w: 11.9 GB, 343 s, the peak among the
// ranges still side by side.  Below pi_frugal_bits (pi_series.hpp) the memory is no matter and the
// time is: nothing is sequenced (3.5 Mbit on 15 threads took 0.36 of the yardstick sequenced, 0.33
// not).
constexpr double split_share = 1;
constexpr double join_share = 1;

// log2 of 151931373056000 is 47.1103...: a bound from below.
constexpr double bits_a_term = 47.11;

// Q(a, b) = prod q(j) has below (b - a) (log2(10939058860032000) + 3 log2 b) bits.
double q_bits(std::uint64_t a, std::uint64_t b) {
    return static_cast<double>(b - a) * (53.3 + 3 * std::log2(static_cast<double>(b)));
}

double bits(const Integer& x) {
    return static_cast<double>(mpz_sizeinbase(x.get_mpz_t(), 2));
}

void release(Integer& x) {
    Integer none;
    mpz_swap(none.get_mpz_t(), x.get_mpz_t());
}

// Units of 2^-cap are doubles: err stays far below 2^(cap-40), so the product of two relative
// errors, err_a err_b 2^-cap, is below 2^-40 (err_a + err_b); the factor 1 + 2^-30 takes it and
// the doubles' own roundings.
constexpr double slack = 1 + 0x1p-30;

// err 2^diff, rounded up: past the doubles' range an infinite error, a lost ball but no wrong one.
double scaled(double err, double diff) {
    if (diff > 1000) return std::numeric_limits<double>::infinity();
    return std::ldexp(err, static_cast<int>(std::max(diff, -1000.0)));
}

// x truncated towards zero to its top cap bits: relative error below 2^(1 - cap) of the value
// kept, so err' = err (1 + 2^(1-cap)) + 2, 2.001 taken.
void cut(Part& x, unsigned long cap) {
    const auto size = static_cast<unsigned long>(bits(x.value));
    if (size <= cap) return;
    const unsigned long shift = size - cap;
    mpz_tdiv_q_2exp(x.value.get_mpz_t(), x.value.get_mpz_t(), shift);
    x.exp += static_cast<long>(shift);
    x.err = (x.err + 2.001) * slack;
}

// x = a b exactly: |ab - a'b'| <= (d_a + d_b + d_a d_b) |a'b'|.
void mul_part(Part& x, const Part& a, const Part& b) {
    mul(x.value, a.value, b.value);
    x.exp = a.exp + b.exp;
    x.err = (a.err + b.err) * slack;
}

// x = x + y: the one of lower exponent truncated to the other's, an error below 2^exp; the sum's
// error at most d_x |x| + d_y |y| + 2^exp over |x + y| >= 2^(exp + bits - 1).
void add_part(Part& x, Part& y, unsigned long cap) {
    const double x_bits = bits(x.value) + static_cast<double>(x.exp);
    const double y_bits = bits(y.value) + static_cast<double>(y.exp);
    const long exp = std::max(x.exp, y.exp);
    for (Part* low : {&x, &y})
        mpz_tdiv_q_2exp(low->value.get_mpz_t(), low->value.get_mpz_t(),
                        static_cast<unsigned long>(exp - low->exp));
    const bool shifted = x.exp != y.exp;
    x.value += y.value;
    const double below = bits(x.value) - 1 + static_cast<double>(exp);
    double err = 0;
    if (x.err > 0) err += scaled(x.err, x_bits - below);
    if (y.err > 0) err += scaled(y.err, y_bits - below);
    if (shifted) err += scaled(1, static_cast<double>(cap) + static_cast<double>(exp) - below);
    x.exp = exp;
    x.err = err * slack * slack;
    release(y.value);
}

// The range [a, b); its P only when a range to its right will need it.  Past cap bits each
// factor is cut.
void sum_range(Range& out, std::uint64_t a, std::uint64_t b, bool need_p, bool threaded,
               unsigned long w, bool frugal) {
    if (threaded) release_flint_at_thread_exit(); // FLINT's blocks of the worker's products
    if (b - a == 1) {
        Integer& p = out.p.value;
        Integer& q = out.q.value;
        Integer& t = out.t.value;
        if (a == 0) {
            p = 1;
            q = 1;
            t = 13591409;
            return;
        }
        // Each factor is below 2^64 while a < 2^60 / 6.
        mpz_set_ui(p.get_mpz_t(), 6 * a - 5);
        mpz_mul_ui(p.get_mpz_t(), p.get_mpz_t(), 2 * a - 1);
        mpz_mul_ui(p.get_mpz_t(), p.get_mpz_t(), 6 * a - 1);
        mpz_neg(p.get_mpz_t(), p.get_mpz_t());
        mpz_set_ui(q.get_mpz_t(), a);
        mpz_mul_ui(q.get_mpz_t(), q.get_mpz_t(), a);
        mpz_mul_ui(q.get_mpz_t(), q.get_mpz_t(), a);
        mpz_mul_ui(q.get_mpz_t(), q.get_mpz_t(), 10939058860032000);
        Integer factor;
        mpz_set_ui(factor.get_mpz_t(), 545140134);
        mpz_mul_ui(factor.get_mpz_t(), factor.get_mpz_t(), a);
        mpz_add_ui(factor.get_mpz_t(), factor.get_mpz_t(), 13591409);
        mpz_mul(t.get_mpz_t(), p.get_mpz_t(), factor.get_mpz_t());
        return;
    }
    const unsigned long cap = w + guard_bits;
    const std::uint64_t m = a + (b - a) / 2;
    const bool split = threaded && b - a >= threaded_terms &&
                       (!frugal || q_bits(a, b) <= split_share * static_cast<double>(w));
    const bool joins = threaded && b - a >= threaded_terms &&
                       (!frugal || q_bits(a, b) <= join_share * static_cast<double>(w));
    Range left;
    Range right;
    if (split) {
        tbb::parallel_invoke([&] { sum_range(left, a, m, true, threaded, w, frugal); },
                             [&] { sum_range(right, m, b, need_p, threaded, w, frugal); });
    } else {
        sum_range(left, a, m, true, threaded, w, frugal);
        sum_range(right, m, b, need_p, threaded, w, frugal);
    }
    Part cross;
    const auto join_t = [&] { mul_part(out.t, left.t, right.q); };
    const auto join_cross = [&] { mul_part(cross, left.p, right.t); };
    const auto join_q = [&] { mul_part(out.q, left.q, right.q); };
    const auto join_p = [&] {
        if (need_p) mul_part(out.p, left.p, right.p);
    };
    if (joins) {
        tbb::parallel_invoke(join_t, join_cross, join_q, join_p);
        add_part(out.t, cross, cap);
    } else {
        // Each operand freed after its last product.
        join_t();
        release(left.t.value);
        join_cross();
        release(right.t.value);
        add_part(out.t, cross, cap);
        cut(out.t, cap);
        join_p();
        release(left.p.value);
        release(right.p.value);
        join_q();
    }
    left = Range{};
    right = Range{};
    cut(out.t, cap);
    cut(out.q, cap);
    cut(out.p, cap);
}

void sum_series(arb_t out, unsigned long w, bool threaded, bool frugal) {
    // Term k is below A(k) r^k, r = 2^-47.11, and A(k + 1) <= 2 A(k): the tail from N is below
    // 2 A(N) r^N <= 2^(31.1 - 47.11 N) (N + 1), relative to S > 13591408 > 2^23 below 2^-w once
    // 47.11 N >= w + 8.1 + log2(N + 1).
    const double wanted = static_cast<double>(w) + 9;
    auto n = static_cast<std::uint64_t>(std::ceil(wanted / bits_a_term)) + 1;
    while (static_cast<double>(n) * bits_a_term < wanted + std::log2(static_cast<double>(n + 1)))
        ++n;
    Range sum;
    Approximation root; // near 2^(w+7) / sqrt(10005), 4^6 < 10005 <= 4^7
    const auto series = [&] { sum_range(sum, 0, n, false, threaded, w, frugal); };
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
    const long q_shift = top_bits(q, sum.q.value, w) + sum.q.exp;
    const long t_shift = top_bits(t, sum.t.value, w) + sum.t.exp;
    // The series' own relative errors in units of 2^-w; T's as a factor 1 / (1 + d) costs
    // d / (1 - d), a thousandth more.
    const double cuts = std::ldexp(sum.q.err + sum.t.err, -static_cast<int>(guard_bits));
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
    // Relative errors, in units of 2^-w: the series' cuts; cutting Q and T, 2 each; 1 / t and 1 /
    // sqrt(10005), their errors over values above 2^w; the two floors of values above 2^(w-1) - 2,
    // 2 each and a little; the tail, 1.  Their sum u is small, so the product of the factors 1 +
    // d_i is within u (1 + u 2^-w) of 1: the midpoint is within 3.15 u 2^-w of pi, 3.2 taken.
    const double units = 9.001 + inverse.error + root.error + 1.001 * cuts;
    arf_set_mpz(arb_midref(out), product.get_mpz_t());
    arf_mul_2exp_si(arb_midref(out), arb_midref(out),
                    -static_cast<slong>(w + 7) - t_shift + q_shift);
    mag_set_ui(arb_radref(out), static_cast<ulong>(std::ceil(3.2 * units)));
    mag_mul_2exp_si(arb_radref(out), arb_radref(out), -static_cast<slong>(w));
}

} // namespace

void pi_series_ball(arb_t out, unsigned long w, unsigned threads, unsigned long frugal_from) {
    const bool frugal = w >= frugal_from;
    if (threads >= 2) {
        tbb::task_arena(arena_threads(threads)).execute([&] { sum_series(out, w, true, frugal); });
    } else {
        sum_series(out, w, false, frugal);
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
