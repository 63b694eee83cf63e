#pragma once

// log 2 in a ball, summed by binary splitting on the engine's products.  Private to the engine.

#include <arb.h>

namespace contfrac {

// out = a ball of radius about 2^-prec that holds log 2, from a hypergeometric series of ratio
// below 1/3888 summed exactly by binary splitting; on threads >= 2 its halves and their
// products side by side on oneTBB.  The ball is the same on any number of threads.
void log_two_ball(arb_t out, slong prec, unsigned threads);

} // namespace contfrac
