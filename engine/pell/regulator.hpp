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

// R for n not a square, to digits significant digits, rounded once to nearest from balls that
// decide them (not from the 18 of pell_size, which would round twice); empty for a square.
std::string regulator_digits(const Integer& n, unsigned long digits,
                             const RegulatorWork& work = {});

// The sign of R(n) - R(m) for n and m not squares, exactly: 0 when their units at the end of
// the first period are equal, x + y sqrt n = x' + y' sqrt m, that is x = x' and
// n y^2 = m y'^2 (6 and 24 share 5 + 2 sqrt 6).
int compare_regulators(const Integer& n, const Integer& m);

} // namespace contfrac
