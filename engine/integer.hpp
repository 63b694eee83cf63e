#pragma once

// The big integers of the engine: GMP's C++ values, which own their limbs.

#include <gmpxx.h>

namespace contfrac {

using Integer = mpz_class;

} // namespace contfrac
