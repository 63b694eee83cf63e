#pragma once

// pi in a ball, from Chudnovsky's series summed by binary splitting on the engine's products.
// Private to the engine.

#include <arb.h>

namespace contfrac {

// out = pi's ball as the sum at w working bits gives it, w >= 2: radius below 2^(6-w), the
// tail and every rounding; on threads >= 2 as pi_ball.
void pi_series_ball(arb_t out, unsigned long w, unsigned threads);

// Below these precisions, on one thread and on more, Arb's arb_const_pi is as fast or faster
// (GMP's products, and its cache): bench/constant_balls.
inline constexpr slong pi_series_bits = 300000;
inline constexpr slong pi_series_threaded_bits = 10000;

// out = a ball of radius about 2^-prec that holds pi, from the series from the precisions
// above; on threads >= 2 the halves of the sum and their products side by side on oneTBB.  The
// ball is the same on any number of threads.
void pi_ball(arb_t out, slong prec, unsigned threads);

} // namespace contfrac
