#pragma once

// log 2 in a ball, summed by binary splitting on the engine's products.  Private to the engine.

#include <arb.h>

namespace contfrac {

// How the three series are summed: by Arb's arb_atan_frac_bsplit, unthreaded, or by our own
// binary splitting, whose halves and products may go side by side.
enum class LogTwoSeries { arb, split };

// out = a ball of radius about 2^-prec that holds log 2, from
// log 2 = 18 atanh(1/26) - 2 atanh(1/4801) + 8 atanh(1/8749), each series summed exactly by
// binary splitting; on threads >= 2 the three series side by side on oneTBB, and the split
// ones' halves too.  The ball depends on the series alone, not on the threads.
void log_two_ball(arb_t out, slong prec, unsigned threads, LogTwoSeries series);

// Arb's series on one thread, where ours is no faster; our split on several.
void log_two_ball(arb_t out, slong prec, unsigned threads);

} // namespace contfrac
