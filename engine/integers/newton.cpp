#include "engine/integers/newton.hpp"

#include <cmath>
#include <cstddef>

#include "engine/integers/ntt_product.hpp"
#include "engine/integers/products.hpp"

// Each doubles the precision from an approximation at h = ceil(n/2) + 4 bits, so n - 2h <= -8,
// down to GMP's exact division or square root, where the transforms do not yet multiply faster.
// Every step computes its residual exactly, truncates it where the dropped part moves the
// correction by less than 1/2, and floors the correction (less than 1 more): at most 1.5 added
// to the exact Newton error.  The bounds are computed along, from error < 1 at the bottom.

namespace contfrac {
namespace {

constexpr unsigned long base_bits = 64 * ntt_limbs;

unsigned long half(unsigned long n) {
    return (n + 1) / 2 + 4;
}

// n - 2h, which is -8 or -9.
int shortfall(unsigned long n, unsigned long h) {
    return static_cast<int>(static_cast<long>(n) - static_cast<long>(2 * h));
}

} // namespace

long top_bits(Integer& value, const Integer& x, unsigned long w) {
    const long shift = static_cast<long>(mpz_sizeinbase(x.get_mpz_t(), 2)) - static_cast<long>(w);
    if (shift >= 0)
        mpz_fdiv_q_2exp(value.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
    else
        mpz_mul_2exp(value.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(-shift));
    return shift;
}

Approximation reciprocal(const Integer& x) {
    const unsigned long n = mpz_sizeinbase(x.get_mpz_t(), 2);
    Approximation out;
    if (n <= base_bits) {
        Integer power;
        mpz_setbit(power.get_mpz_t(), 2 * n);
        mpz_fdiv_q(out.value.get_mpz_t(), power.get_mpz_t(), x.get_mpz_t());
        out.error = 1;
        return out;
    }
    // z_h near R_h = 2^(2h) / x_h, x_h the top h bits of x = x_h 2^(n-h) + u, u < 2^(n-h).
    // z0 = z_h 2^(n-h) is within (error_h + 4) 2^(n-h) of R, since
    // R_h 2^(n-h) - R = 2^(2n) u / (x x_h 2^(n-h)) < 2^(n-h+2).  One Newton step
    // z1 = z0 + z0 (2^(2n) - x z0) / 2^(2n) leaves R - z1 = (R - z0)^2 / R, R > 2^n; with
    // e = 2^(n+h) - x z_h the correction is z_h e / 2^(2h).
    const unsigned long h = half(n);
    Integer top;
    mpz_fdiv_q_2exp(top.get_mpz_t(), x.get_mpz_t(), n - h);
    const Approximation low = reciprocal(top);
    Integer e;
    mul(e, x, low.value);
    Integer power;
    mpz_setbit(power.get_mpz_t(), n + h);
    e = power - e;
    // Dropping e's last h - 3 bits moves the correction by below z_h 2^(h-3) / 2^(2h) < 1/4,
    // z_h <= 2^(h+1) + 2.
    mpz_fdiv_q_2exp(e.get_mpz_t(), e.get_mpz_t(), h - 3);
    Integer correction;
    mul(correction, low.value, e);
    mpz_fdiv_q_2exp(correction.get_mpz_t(), correction.get_mpz_t(), h + 3);
    mpz_mul_2exp(out.value.get_mpz_t(), low.value.get_mpz_t(), n - h);
    out.value += correction;
    const double start = low.error + 4;
    out.error = start * start * std::ldexp(1.0, shortfall(n, h)) + 1.5;
    return out;
}

Approximation inverse_sqrt(unsigned long a, unsigned k, unsigned long n) {
    Approximation out;
    if (n <= base_bits) {
        // floor(sqrt(floor(X))) = floor(sqrt(X)) for X >= 0.
        Integer power;
        mpz_setbit(power.get_mpz_t(), 2 * n + 2UL * k);
        mpz_fdiv_q_ui(power.get_mpz_t(), power.get_mpz_t(), a);
        mpz_sqrt(out.value.get_mpz_t(), power.get_mpz_t());
        out.error = 1;
        return out;
    }
    // y_h near R_h = 2^(h+k) / sqrt(a) and y0 = y_h 2^(n-h) near R = R_h 2^(n-h), within
    // error_h 2^(n-h).  One Newton step y1 = y0 + y0 (1 - y0^2 / R^2) / 2 with y0 = R (1 - d)
    // gives y1 = R (1 - 3 d^2 / 2 + d^3 / 2), within 2 (R - y0)^2 / R of R for |d| <= 1; with
    // e = 2^(2h+2k) - a y_h^2 = 2^(2h - 2n) 2^(2n+2k) (1 - y0^2 / R^2), the correction is
    // y_h e / 2^(3h - n + 2k + 1).
    const unsigned long h = half(n);
    const Approximation low = inverse_sqrt(a, k, h);
    Integer e;
    mul_or_square({&e, &low.value, &low.value});
    e *= a;
    Integer power;
    mpz_setbit(power.get_mpz_t(), 2 * h + 2UL * k);
    e = power - e;
    // Dropping e's last s bits moves the correction by below z_h 2^s / 2^(3h - n + 2k + 1) < 1/2,
    // z_h <= 2^(h+1) + 2.
    const unsigned long s = 2 * h + 2UL * k - n - 2;
    mpz_fdiv_q_2exp(e.get_mpz_t(), e.get_mpz_t(), s);
    Integer correction;
    mul(correction, low.value, e);
    mpz_fdiv_q_2exp(correction.get_mpz_t(), correction.get_mpz_t(), 3 * h - n + 2UL * k + 1 - s);
    mpz_mul_2exp(out.value.get_mpz_t(), low.value.get_mpz_t(), n - h);
    out.value += correction;
    out.error = 2 * low.error * low.error * std::ldexp(1.0, shortfall(n, h)) + 1.5;
    return out;
}

} // namespace contfrac
