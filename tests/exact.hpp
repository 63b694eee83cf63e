#pragma once

// Independent references for the tests: integer arithmetic only, no floating point.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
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

// What print writes to a stream, as a string.
inline std::string text_of(const std::function<void(std::FILE*)>& print) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    print(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace exact
