#pragma once

// a x^2 + b xy + c y^2 + d x + e y + f = 0 in integers, as contfrac diophantine --json gives
// it: the case, the finite list, the families and their recurrences, and the working.

#include <pybind11/pybind11.h>

namespace contfrac {

// diophantine.
void add_diophantine_calls(pybind11::module_& m);

} // namespace contfrac
