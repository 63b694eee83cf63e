#pragma once

// Independent references for the tests: integer arithmetic only, no floating point.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace exact {

// floor(sqrt(n)) for 0 <= n < 2^62, bit by bit; 0 for n < 0.
inline std::int64_t isqrt(std::int64_t n) {
    std::int64_t r = 0;
    for (std::int64_t bit = std::int64_t{1} << 30; bit != 0; bit >>= 1)
        if ((r + bit) * (r + bit) <= n) r += bit;
    return r;
}

// The continued fraction of sqrt(n) in integers: P_k = a_{k-1} Q_{k-1} - P_{k-1},
// Q_k = (n - P_k^2) / Q_{k-1}, a_k = floor((a_0 + P_k) / Q_k), for k < count
// (a_0 alone for a square).
struct Expansion {
    std::vector<std::int64_t> a, p, q;
    std::int64_t period = 0; // 0 for a square or a period beyond the terms computed
};

inline Expansion expansion(std::int64_t n, std::size_t count) {
    Expansion r;
    const std::int64_t root = isqrt(n);
    r.a = {root};
    r.p = {0};
    r.q = {1};
    if (root * root == n) return r;
    r.a.reserve(count);
    r.p.reserve(count);
    r.q.reserve(count);
    while (r.a.size() < count) {
        const std::size_t k = r.a.size();
        const std::int64_t p = r.a[k - 1] * r.q[k - 1] - r.p[k - 1];
        const std::int64_t q = (n - p * p) / r.q[k - 1];
        r.p.push_back(p);
        r.q.push_back(q);
        r.a.push_back((root + p) / q);
        if (r.period == 0 && r.a.back() == 2 * root) r.period = static_cast<std::int64_t>(k);
    }
    return r;
}

// The convergents h_i / k_i of terms, each reduced modulo 2^32: h_0 = a_0, k_0 = 1,
// h_1 = a_0 a_1 + 1, k_1 = a_1, then h_i = a_i h_{i-1} + h_{i-2}, k_i = a_i k_{i-1} + k_{i-2}.
// Reduction modulo 2^32 is a ring homomorphism, so the recurrence in unsigned 32-bit
// arithmetic yields exactly the reduced values, however large the values themselves grow.
struct WrappedConvergents {
    std::vector<std::uint32_t> h, k;
};

inline WrappedConvergents convergents_modulo_2_32(std::span<const std::int32_t> terms) {
    WrappedConvergents r;
    r.h.reserve(terms.size());
    r.k.reserve(terms.size());
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const auto a = static_cast<std::uint32_t>(terms[i]);
        if (i == 0) {
            r.h.push_back(a);
            r.k.push_back(1);
        } else if (i == 1) {
            r.h.push_back(r.h[0] * a + 1);
            r.k.push_back(a);
        } else {
            r.h.push_back(a * r.h[i - 1] + r.h[i - 2]);
            r.k.push_back(a * r.k[i - 1] + r.k[i - 2]);
        }
    }
    return r;
}

} // namespace exact
