#include "engine/reals/log_two.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/flint_values.hpp"
#include "engine/integers/ntt_product.hpp"

// atanh(1/q) = sum_{k >= 0} 1 / ((2k + 1) q^(2k + 1)).  With x = q^2 = 2^e u, u odd,
// sum_{a <= k < b} 1 / ((2k + 1) x^(k - a + 1)) = t / (d x^(b - a)), d = prod (2k + 1), and two
// neighbouring ranges [a, m) and [m, b) join as
//   t = t_l d_r x^(b - m) + d_l t_r,   d = d_l d_r,
// so that x's powers, which depend on the length of a range alone, come from one table and
// their powers of two are shifts.  N terms give atanh(1/q) = q t / (d x^N), with a tail below
// q^-(2N + 1).  The values are FLINT's integers, held in a word while small, and the large
// products go to the engine's transforms.

namespace contfrac {
namespace {

struct Sum {
    FlintInteger d;
    FlintInteger t;
};

// Ranges of this many terms and more are split on two threads when allowed.
constexpr std::uint64_t threaded_terms = 512;

struct Series {
    ulong u = 1;                                      // the odd part of x = q^2
    std::uint64_t e = 0;                              // x = 2^e u
    std::map<std::uint64_t, FlintInteger> odd_powers; // u^len for the lengths the splits take,
                                                      // read only once the sums start
    bool threaded = false;
};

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

// u^len, from the square of u^(len / 2) when len is large.
const fmpz* odd_power(Series& s, std::uint64_t len) {
    if (const auto found = s.odd_powers.find(len); found != s.odd_powers.end())
        return found->second.value;
    FlintInteger p;
    if (len <= 16) {
        fmpz_ui_pow_ui(p.value, s.u, len);
    } else {
        const fmpz* half = odd_power(s, len / 2);
        multiply(p.value, half, half);
        if (len % 2 == 1) fmpz_mul_ui(p.value, p.value, s.u);
    }
    fmpz* kept = s.odd_powers[len].value;
    fmpz_swap(kept, p.value);
    return kept;
}

// u^ceil(len / 2) for the right half of every split of a range of len terms: two lengths at
// most on each level.
void right_powers(Series& s, std::set<std::uint64_t>& seen, std::uint64_t len) {
    if (len < 2 || !seen.insert(len).second) return;
    odd_power(s, len - len / 2);
    right_powers(s, seen, len / 2);
    right_powers(s, seen, len - len / 2);
}

void sum_range(Sum& out, const Series& s, std::uint64_t a, std::uint64_t b) {
    if (b - a == 1) {
        fmpz_set_ui(out.d.value, 2 * a + 1);
        fmpz_one(out.t.value);
        return;
    }
    const std::uint64_t m = a + (b - a) / 2;
    const bool threaded = s.threaded && b - a >= threaded_terms;
    Sum left, right;
    if (threaded) {
        tbb::parallel_invoke([&] { sum_range(left, s, a, m); }, [&] { sum_range(right, s, m, b); });
    } else {
        sum_range(left, s, a, m);
        sum_range(right, s, m, b);
    }
    const fmpz* power = s.odd_powers.at(b - m).value;
    FlintInteger first, cross;
    const auto join_first = [&] {
        FlintInteger t_d;
        multiply(t_d.value, left.t.value, right.d.value);
        multiply(first.value, t_d.value, power);
        fmpz_mul_2exp(first.value, first.value, s.e * (b - m));
    };
    const auto join_rest = [&] {
        multiply(cross.value, left.d.value, right.t.value);
        multiply(out.d.value, left.d.value, right.d.value);
    };
    if (threaded) {
        tbb::parallel_invoke(join_first, join_rest);
    } else {
        join_first();
        join_rest();
    }
    fmpz_add(out.t.value, first.value, cross.value);
}

// atanh(1/q) to within 2^-prec, the tail of the series in the radius.
void atanh_inverse(arb_t out, ulong q, slong prec, bool threaded) {
    const double log2_q = std::log2(static_cast<double>(q));
    const auto n =
        static_cast<std::uint64_t>(std::ceil(static_cast<double>(prec + 4) / (2 * log2_q))) + 1;
    Series s;
    s.threaded = threaded;
    s.u = q * q;
    while (s.u % 2 == 0) {
        s.u /= 2;
        ++s.e;
    }
    std::set<std::uint64_t> seen;
    right_powers(s, seen, n);
    Sum sum;
    sum_range(sum, s, 0, n);
    // q t / (d u^N 2^(e N)), both rounded first: dividing them whole costs more.
    FlintInteger denominator;
    multiply(denominator.value, sum.d.value, odd_power(s, n));
    fmpz_mul_ui(sum.t.value, sum.t.value, q);
    RealBall numerator_ball, denominator_ball;
    arb_set_round_fmpz(numerator_ball.value, sum.t.value, prec + 8);
    arb_set_round_fmpz(denominator_ball.value, denominator.value, prec + 8);
    arb_div(out, numerator_ball.value, denominator_ball.value, prec);
    arb_mul_2exp_si(out, out, -static_cast<slong>(s.e * n));
    // The tail, below q^-(2N + 1) = 2^-((2N + 1) log2 q); a bit given for the rounding of the
    // logarithm.
    const double tail_bits = (2 * static_cast<double>(n) + 1) * log2_q;
    arb_add_error_2exp_si(out, -static_cast<slong>(std::floor(tail_bits)) + 1);
}

// Arb's own binary splitting of the same three series, which is as fast on one thread.
void arb_atanh_inverse(arb_t out, ulong q, slong prec) {
    FlintInteger one, denominator;
    fmpz_one(one.value);
    fmpz_set_ui(denominator.value, q);
    arb_atan_frac_bsplit(out, one.value, denominator.value, 1, prec);
}

} // namespace

void log_two_ball(arb_t out, slong prec, unsigned threads, LogTwoSeries series) {
    const slong guard = prec + 16;
    const std::array<ulong, 3> q = {26, 4801, 8749};
    std::array<RealBall, 3> atanh;
    const bool threaded = threads >= 2;
    const auto one = [&](std::size_t i) {
        if (series == LogTwoSeries::arb)
            arb_atanh_inverse(atanh[i].value, q[i], guard);
        else
            atanh_inverse(atanh[i].value, q[i], guard, threaded);
    };
    if (threaded) {
        tbb::task_arena(static_cast<int>(threads)).execute([&] {
            tbb::parallel_invoke([&] { one(0); }, [&] { one(1); }, [&] { one(2); });
        });
    } else {
        for (std::size_t i = 0; i < q.size(); ++i)
            one(i);
    }
    arb_mul_ui(out, atanh[0].value, 18, guard);
    arb_submul_ui(out, atanh[1].value, 2, guard);
    arb_addmul_ui(out, atanh[2].value, 8, guard);
    arb_set_round(out, out, prec);
}

void log_two_ball(arb_t out, slong prec, unsigned threads) {
    log_two_ball(out, prec, threads, threads >= 2 ? LogTwoSeries::split : LogTwoSeries::arb);
}

} // namespace contfrac
