#pragma once

// The calls on written expansions: the exact value of terms, finite or periodic, in any kind,
// and a quadratic irrational's text.

#include <pybind11/pybind11.h>

namespace contfrac {

// value_of_text, value_of_terms and format_quadratic.
void add_value_calls(pybind11::module_& m);

} // namespace contfrac
