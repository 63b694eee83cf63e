#pragma once

// What the Pell programs share on top of the core.

#include <cstddef>
#include <cstdint>
#include <span>

#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"

namespace contfrac {

// The terms that an expansion holds, a_0 ... a_{count-1}.
inline std::span<const std::int32_t> held_terms(const SqrtExpansion& e) {
    return {e.terms.data(), static_cast<std::size_t>(e.count)};
}

// Whether index i is among the convergents computed.
inline bool holds(const Convergents& c, std::int32_t i) {
    return i >= 0 && i < c.count;
}

} // namespace contfrac
