#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/integers/flint_values.hpp"
#include "engine/integers/newton.hpp"
#include "engine/reals/e_series.hpp"
#include "engine/reals/pi_series.hpp"

namespace {

using contfrac::Approximation;
using contfrac::Integer;
using contfrac::RealBall;

// Precisions from 64 bits to 10^7: every power of two and a bit either side, then 10^7.
std::vector<slong> precisions() {
    std::vector<slong> out;
    for (slong power = 64; power <= 10000000; power *= 2)
        for (const slong prec : {power - 1, power, power + 1})
            out.push_back(prec);
    out.push_back(10000000);
    return out;
}

// On one thread and on fifteen (as many as the cores allow), and in the frugal order, the same
// ball, bit for bit; its
// midpoint within its radius of pi by a far more precise arb_const_pi, the radius no wider than
// the bound it promises, and the ball rounded to prec overlapping Arb's there and holding its
// midpoint.
TEST(PiSeries, HoldsArbsPiAlikeOnAnyThreads) {
    for (const slong prec : precisions()) {
        SCOPED_TRACE(prec);
        const auto w = static_cast<unsigned long>(prec);
        RealBall one, fifteen, reference;
        contfrac::pi_series_ball(one.value, w, 1);
        contfrac::pi_series_ball(fifteen.value, w, 15);
        EXPECT_TRUE(arb_equal(one.value, fifteen.value));
        // The frugal order of the largest sums, here at every size.
        RealBall frugal;
        contfrac::pi_series_ball(frugal.value, w, 15, 0);
        EXPECT_TRUE(arb_equal(one.value, frugal.value));
        arb_const_pi(reference.value, prec + 128);
        EXPECT_TRUE(arb_contains(one.value, reference.value));
        EXPECT_LE(mag_cmp_2exp_si(arb_radref(one.value), 6 - prec), 0);

        RealBall rounded, arb;
        contfrac::pi_ball(rounded.value, prec, 15);
        arb_const_pi(arb.value, prec);
        EXPECT_TRUE(arb_overlaps(rounded.value, arb.value));
        EXPECT_TRUE(arb_contains_arf(rounded.value, arb_midref(arb.value)));
        EXPECT_GE(arb_rel_accuracy_bits(rounded.value), prec - 2);
    }
}

// The same for e, on fewer precisions: its sum is simpler.
TEST(ESeries, HoldsArbsEAlikeOnAnyThreads) {
    for (const slong prec : {64L, 1023L, 65536L, 300001L, 2097152L, 10000000L}) {
        SCOPED_TRACE(prec);
        const auto w = static_cast<unsigned long>(prec);
        RealBall one, fifteen, reference;
        contfrac::e_series_ball(one.value, w, 1);
        contfrac::e_series_ball(fifteen.value, w, 15);
        EXPECT_TRUE(arb_equal(one.value, fifteen.value));
        arb_const_e(reference.value, prec + 128);
        EXPECT_TRUE(arb_contains(one.value, reference.value));
        EXPECT_LE(mag_cmp_2exp_si(arb_radref(one.value), 5 - prec), 0);

        RealBall rounded, arb;
        contfrac::e_ball(rounded.value, prec, 15);
        arb_const_e(arb.value, prec);
        EXPECT_TRUE(arb_overlaps(rounded.value, arb.value));
        EXPECT_TRUE(arb_contains_arf(rounded.value, arb_midref(arb.value)));
        EXPECT_GE(arb_rel_accuracy_bits(rounded.value), prec - 2);
    }
}

// x of n bits: 2^(n-1), where R = 2^(2n) / x = 2^(n+1) is the top of its range; 2^n - 1, just
// past the bottom; one with random bits.  Sizes below, at and past the exact division at the
// bottom and through a few steps.
std::vector<Integer> divisors() {
    gmp_randclass random(gmp_randinit_default);
    random.seed(36);
    std::vector<Integer> out;
    for (const unsigned long n : {64UL, 128000UL, 128001UL, 300000UL, 1000003UL}) {
        Integer power;
        mpz_setbit(power.get_mpz_t(), n - 1);
        out.push_back(power);
        out.push_back(2 * power - 1);
        out.push_back(power + random.get_z_bits(n - 1));
    }
    return out;
}

// |z - 2^(2n) / x| < 2, checked exactly as |z x - 2^(2n)| < 2 x.
TEST(Newton, ReciprocalWithinTwo) {
    for (const Integer& x : divisors()) {
        const unsigned long n = mpz_sizeinbase(x.get_mpz_t(), 2);
        SCOPED_TRACE(n);
        const Approximation z = contfrac::reciprocal(x);
        EXPECT_LT(z.error, 2);
        Integer power;
        mpz_setbit(power.get_mpz_t(), 2 * n);
        const Integer residual = abs(Integer(z.value * x - power));
        EXPECT_LT(residual, 2 * x);
    }
}

// |y - 2^(n+k) / sqrt(a)| < 2, checked exactly as a (y - 2)^2 < 2^(2n+2k) < a (y + 2)^2.
TEST(Newton, InverseSquareRootWithinTwo) {
    struct Row {
        unsigned long a;
        unsigned k;
    };
    for (const Row row : {Row{10005, 7}, Row{2, 1}, Row{4, 1}, Row{5, 2}}) {
        for (const unsigned long n : {64UL, 128000UL, 128001UL, 300000UL, 1000003UL}) {
            SCOPED_TRACE(std::to_string(row.a) + " at " + std::to_string(n) + " bits");
            const Approximation y = contfrac::inverse_sqrt(row.a, row.k, n);
            EXPECT_LT(y.error, 2);
            Integer power;
            mpz_setbit(power.get_mpz_t(), 2 * n + 2UL * row.k);
            const Integer below = y.value - 2, above = y.value + 2;
            EXPECT_LT(Integer(row.a * below * below), power);
            EXPECT_GT(Integer(row.a * above * above), power);
        }
    }
}

} // namespace
