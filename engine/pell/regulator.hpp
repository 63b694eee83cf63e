#pragma once

// The size of the solutions of Pell's equation without their digits: the regulator
// R = ln eps of the fundamental unit eps of Z[sqrt n], and the decimal lengths of the smallest
// solution of x^2 - n y^2 = 1, from certified logarithms.

#include <cstdint>
#include <string>

#include "../integers/integer.hpp"
#include "quadratic.hpp"

namespace contfrac {

struct PellSize {
    Integer root;               // floor(sqrt(n))
    std::uint64_t period = 0;   // of sqrt(n); 0 for a square, which has no unit but 1
    std::uint64_t x_digits = 0; // decimal digits of x and y of the smallest solution of
    std::uint64_t y_digits = 0; // x^2 - n y^2 = 1
    std::string regulator;      // R, 18 significant digits rounded to nearest ("0.881...")
};

// How the work runs.  The balls start at precision bits and double while a digit is not
// decided; a length the balls cannot decide (x or y a power of ten) is counted exactly.
struct RegulatorWork {
    Progress progress;
    long precision = 128;
};

// The sizes for n >= 0; for a square only root is set.
PellSize pell_size(const Integer& n, const RegulatorWork& work = {});

} // namespace contfrac
