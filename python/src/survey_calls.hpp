#pragma once

// Surveys of sqrt(n) over ranges of n, their merge and their JSON: the package's Survey holds
// a summary as its JSON, which is also how it crosses to Dask's workers and back.

#include <pybind11/pybind11.h>

namespace contfrac {

// survey, merge_surveys, survey_json and survey_text.
void add_survey_calls(pybind11::module_& m);

} // namespace contfrac
