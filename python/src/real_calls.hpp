#pragma once

// The calls on real numbers, as the expression language writes them or as exact fractions:
// their certified terms, exact values and periods, best approximations, and the real roots
// of a polynomial.

#include <pybind11/pybind11.h>

namespace contfrac {

// roots, and the class Real that real, expansion, approx and best_approximations read.
void add_real_calls(pybind11::module_& m);

} // namespace contfrac
