#pragma once

// Reciprocals and inverse square roots by Newton's iteration on the engine's products, each with
// a proven bound on its error.  Private to the engine.

#include "engine/integers/integer.hpp"

namespace contfrac {

// An integer value near a real R, with |value - R| <= error.
struct Approximation {
    Integer value;
    double error = 0;
};

// value = x's top w bits, floor(x 2^-shift) for the shift returned (negative when x is shorter):
// from below within a relative 2^(1-w), value >= 2^(w-1), for x >= 1.
long top_bits(Integer& value, const Integer& x, unsigned long w);

// Near R = 2^(2n) / x, for x of exactly n bits: R lies in (2^n, 2^(n+1)], the error is below 2.
Approximation reciprocal(const Integer& x);

// Near R = 2^(n+k) / sqrt(a), for 4^(k-1) < a <= 4^k, a >= 2 and n >= 1: R lies in [2^n, 2^(n+1)),
// the error is below 2.
Approximation inverse_sqrt(unsigned long a, unsigned k, unsigned long n);

} // namespace contfrac
