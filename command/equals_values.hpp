#pragma once

// The values of K that pell --equals takes: "3", "-20..20", "3,5,-7", "1..3,7".

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/integers/integer.hpp"

namespace contfrac {

// Each K costs a plan (its divisors, and a table of square roots for a small modulus) held
// for the whole run, so one process takes at most this many.
constexpr std::size_t max_equals_values = 1000;

// Items separated by commas, each a non-zero integer or a range A..B of integers with A <= B
// whose 0 is skipped; the values in the order given, each range ascending, repeats kept.  A
// bad item, a range with no K but 0, or too many values is a UsageError quoting it.
std::vector<Integer> parse_equals_values(std::string_view text);

} // namespace contfrac
