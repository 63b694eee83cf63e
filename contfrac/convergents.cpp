#include "contfrac/convergents.hpp"

#include <algorithm>
#include <cstddef>

#include "contfrac/wrapping.hpp"

namespace contfrac {

using detail::add;
using detail::mul;

Convergents compute_convergents(std::span<const std::int32_t> terms, std::int32_t last,
                                std::int32_t capacity) {
    Convergents c;
    c.capacity = std::clamp(capacity, std::int32_t{1}, max_capacity);
    const auto held =
        static_cast<std::int32_t>(std::min(terms.size(), static_cast<std::size_t>(c.capacity)));
    c.count = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{last} + 1, 0, held));
    // Seeds h_{-2} = 0, h_{-1} = 1, k_{-2} = 1, k_{-1} = 0 give h_0 = a_0, k_0 = 1 and
    // h_1 = a_1 a_0 + 1, k_1 = a_1 by the general step.
    std::int32_t h2 = 0, h1 = 1, k2 = 1, k1 = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.count); ++i) {
        const std::int32_t h = add(mul(terms[i], h1), h2);
        const std::int32_t k = add(mul(terms[i], k1), k2);
        c.num[i] = h;
        c.den[i] = k;
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
    }
    return c;
}

std::int32_t pell_solution_index(std::int32_t period, std::int32_t j) {
    if (period < 1 || j < 1) return -1;
    // h^2 - n k^2 = (-1)^(m T) at index m T - 1: an odd period needs every second end.
    const std::int32_t ends = period % 2 == 0 ? j : mul(2, j);
    return detail::sub(mul(ends, period), 1);
}

} // namespace contfrac
