#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "contfrac/sqrt_expansion.hpp"

namespace contfrac {

// The convergents num[i] / den[i] = [a_0; a_1, ..., a_i] for i < count, each reduced
// modulo 2^32 (a value past 32 bits holds its two's-complement wrap).  Entries at and above
// count are unspecified.
struct Convergents {
    std::array<std::int32_t, max_capacity> num;
    std::array<std::int32_t, max_capacity> den;
    std::int32_t count = 0;
    std::int32_t capacity = default_capacity;
};

// Any arguments are safe: capacity is clamped to 1 ... max_capacity, and only the indices
// 0 ... last that lie below both the capacity and terms.size() are computed (none when last < 0).

// The convergents of terms[0 ... last]: h_0 = a_0, k_0 = 1, h_1 = a_0 a_1 + 1, k_1 = a_1,
// then h_i = a_i h_{i-1} + h_{i-2} and k_i = a_i k_{i-1} + k_{i-2}.
Convergents compute_convergents(std::span<const std::int32_t> terms, std::int32_t last,
                                std::int32_t capacity = default_capacity);

// The index among the convergents of sqrt(n), whose period is T, of the j-th solution of
// x^2 - n y^2 = 1: j T - 1 for even T, 2 j T - 1 for odd T (modulo 2^32); -1 when T < 1 or j < 1.
std::int32_t pell_solution_index(std::int32_t period, std::int32_t j);

} // namespace contfrac
