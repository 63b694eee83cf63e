#pragma once

// The convergents of terms as they come, from any iterable: the one lazy call, an iterator
// that reads a term for each convergent it gives.

#include <pybind11/pybind11.h>

namespace contfrac {

// The class Convergents.
void add_convergents(pybind11::module_& m);

} // namespace contfrac
