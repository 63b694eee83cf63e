#pragma once

// The calls on integers: sqrt(N) in each kind, x^2 - N y^2 = k, the regulator, the steps of
// sqrt(N) and the terms of a fraction.

#include <pybind11/pybind11.h>

namespace contfrac {

// sqrt, sqrt_kind, pell, regulator, steps and rational.
void add_integer_calls(pybind11::module_& m);

} // namespace contfrac
