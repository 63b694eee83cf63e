#pragma once

// Terms of a continued fraction written as small integers in a test's table.

#include <initializer_list>
#include <span>
#include <vector>

#include "engine/integers/integer.hpp"

namespace test_terms {

using Terms = std::vector<contfrac::Integer>;

inline Terms terms_of(std::span<const long> values) {
    Terms terms;
    terms.reserve(values.size());
    for (const long v : values)
        terms.emplace_back(v);
    return terms;
}

inline Terms terms_of(std::initializer_list<long> values) {
    return terms_of(std::span<const long>(values.begin(), values.size()));
}

} // namespace test_terms
