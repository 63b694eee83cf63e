#pragma once

// pi in a ball, from Chudnovsky's series summed by binary splitting on the engine's products.
// Private to the engine.

#include <arb.h>

namespace contfrac {

// From this many working bits on, the upper ranges of the sum run their halves and their
// products one at a time, trading time for memory: at 3.5 Gbit, 11.9 GB in place of some 34.
inline constexpr unsigned long pi_frugal_bits = 1UL << 30;

// out = pi's ball as the sum at w working bits gives it, w >= 2: radius below 2^(6-w), the
// tail and every rounding; on threads >= 2 as pi_ball, frugal from frugal_from bits on.  The
// ball is the same whichever the order.
void pi_series_ball(arb_t out, unsigned long w, unsigned threads,
                    unsigned long frugal_from = pi_frugal_bits);

// Below these precisions, on one thread and on more, Arb's arb_const_pi is as fast or faster
// (GMP's products, and its cache): bench/constant_balls.
inline constexpr slong pi_series_bits = 300000;
inline constexpr slong pi_series_threaded_bits = 10000;

// out = a ball of radius about 2^-prec that holds pi, from the series from the precisions
// above; on threads >= 2 the halves of the sum and their products side by side on oneTBB.  The
// ball is the same on any number of threads.
void pi_ball(arb_t out, slong prec, unsigned threads);

} // namespace contfrac
