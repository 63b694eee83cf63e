#pragma once

#include <array>
#include <cstdint>

namespace contfrac {

inline constexpr std::int32_t default_capacity = 100;
inline constexpr std::int32_t max_capacity = 1000;

// The regular continued fraction of sqrt(n).  The complete quotient at index k is
// x_k = (sqrt(n) + p[k]) / q[k] and terms[k] is its integer part, for k < count.
// Entries at and above count are unspecified: the record is not zero-filled.
struct SqrtExpansion {
    std::int32_t n = 0;
    long double sqrt_n = 0;
    std::int32_t root = 0;
    std::array<std::int32_t, max_capacity> terms;
    std::array<std::int32_t, max_capacity> p;
    std::array<std::int32_t, max_capacity> q;
    std::int32_t period = 0;
    std::int32_t count = 0;
    std::int32_t capacity = default_capacity;
};

// Any arguments are safe: capacity is clamped to 1 ... max_capacity; n < 0 has no expansion
// (root 0, period 0, no perfect square); a period that does not end within the capacity leaves
// period 0 and count = capacity; extend_terms stops at index capacity - 1; count never exceeds
// capacity and nothing outside the arrays is touched.  For 1 <= n <= 2^31 - 1 every entry held
// is that of the exact integer expansion.

// Whether trunc(sqrt(n))^2 == n, with the root taken as expand_sqrt takes it.
bool is_perfect_square(std::int32_t n);

// The expansion of sqrt(n) from index 0 to the end of its first period, or a_0 alone
// when n is a perfect square.
SqrtExpansion expand_sqrt(std::int32_t n, std::int32_t capacity = default_capacity);

// Continues a periodic expansion up to and including index last; entries below count stay.
void extend_terms(SqrtExpansion& expansion, std::int32_t last);

} // namespace contfrac
