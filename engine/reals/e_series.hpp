#pragma once

// e in a ball, from sum 1/k! summed by binary splitting on the engine's products.  Private to
// the engine.

#include <arb.h>

namespace contfrac {

// out = e's ball as the sum at w working bits gives it, w >= 2: radius below 2^(5-w), the tail
// and every rounding; on threads >= 2 as e_ball.
void e_series_ball(arb_t out, unsigned long w, unsigned threads);

// Below these precisions, on one thread and on more, Arb's arb_const_e is as fast or faster:
// bench/constant_balls.
inline constexpr slong e_series_bits = 300000;
inline constexpr slong e_series_threaded_bits = 10000;

// out = a ball of radius about 2^-prec that holds e, from the series from the precisions above;
// on threads >= 2 the halves of the sum and their products side by side on oneTBB.  The ball is
// the same on any number of threads.
void e_ball(arb_t out, slong prec, unsigned threads);

} // namespace contfrac
