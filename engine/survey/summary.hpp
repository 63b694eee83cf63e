#pragma once

// What the summary's merge, JSON and text share: the order of written regulators, the count of
// non-squares in a range, and ranges as messages name them.

#include <cstdint>
#include <string>
#include <string_view>

#include "survey.hpp"

namespace contfrac {

// The sign of a - b for two regulators written to the same number of significant digits
// (canonical decimals, "0.881373587019543", "12.1234567890123"): a greater correctly rounded
// value means a greater R, equal texts decide nothing.
int compare_regulator_texts(std::string_view a, std::string_view b);

// Whether text is such a decimal with 15 significant digits.
bool is_regulator_text(std::string_view text);

// floor(sqrt(n)) for n < 2^64.
std::uint64_t integer_sqrt(std::uint64_t n);

// The non-squares of first..last.
std::uint64_t non_squares(const SurveyRange& range);

// "2..100".
std::string range_text(const SurveyRange& range);

} // namespace contfrac
