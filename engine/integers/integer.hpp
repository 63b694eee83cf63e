#pragma once

// The big integers of the engine: GMP's C++ values, which own their limbs.
//
// The folder integers/ is the bottom of the engine: these values, the owners of FLINT and Arb
// values, products, decimal digits, and the memory the process may use.  It uses GMP, FLINT
// and Arb alone.

#include <gmpxx.h>

namespace contfrac {

using Integer = mpz_class;

} // namespace contfrac
