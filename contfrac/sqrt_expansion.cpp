#include "contfrac/sqrt_expansion.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "contfrac/wrapping.hpp"

namespace contfrac {
namespace {

using detail::add;
using detail::mul;
using detail::sub;

// sqrt(n) rounded to the 64-bit significand; below 46341 for every 32-bit n.
long double extended_sqrt(std::int32_t n) {
    return n > 0 ? std::sqrt(static_cast<long double>(n)) : 0.0L;
}

// Whether x_k = (sqrt(n) + P_k) / Q_k has a 32-bit integer part for sure: sqrt(n) < 2^16, so
// Q_k != 0 and |P_k| < 2^30 suffice.  A record made by expand_sqrt always passes, since there
// 1 <= Q_k and 0 <= P_k <= sqrt(n); only an altered record can fail.
bool term_fits(std::int32_t p, std::int32_t q) {
    return q != 0 && detail::bits(p) + 0x40000000u < 0x80000000u;
}

// a_k = trunc((sqrt(n) + P_k) / Q_k).  For 1 <= n < 2^31, x_k is irrational and lies at
// least about 1/(4n) from an integer: far more than the rounding error, so the truncation is
// the exact term.
std::int32_t term(long double sqrt_n, std::int32_t p, std::int32_t q) {
    return static_cast<std::int32_t>((sqrt_n + static_cast<long double>(p)) /
                                     static_cast<long double>(q));
}

// Fills the indices from e.count (at least 2) up to end with P_k = a_{k-1} Q_{k-1} - P_{k-1},
// Q_k = Q_{k-2} + a_{k-1} (P_{k-1} - P_k), which needs no division, and the term a_k.
// With stop_at_period it stops after the first a_k = 2 a_0 and records k as the period.
void continue_expansion(SqrtExpansion& e, std::int32_t end, bool stop_at_period) {
    std::int32_t k = e.count;
    const long double sqrt_n = e.sqrt_n;
    if (k > end || !(sqrt_n >= 0 && sqrt_n < 65536)) return;
    const auto before = static_cast<std::size_t>(k);
    std::int32_t a = e.terms[before - 1], p = e.p[before - 1], q = e.q[before - 1];
    std::int32_t q_before = e.q[before - 2];
    const std::int32_t twice_root = mul(2, e.root);
    for (; k <= end; ++k) {
        const std::int32_t next_p = sub(mul(a, q), p);
        const std::int32_t next_q = add(q_before, mul(a, sub(p, next_p)));
        if (!term_fits(next_p, next_q)) break;
        q_before = q;
        p = next_p;
        q = next_q;
        a = term(sqrt_n, p, q);
        const auto i = static_cast<std::size_t>(k);
        e.p[i] = p;
        e.q[i] = q;
        e.terms[i] = a;
        if (stop_at_period && a == twice_root) {
            e.period = k++;
            break;
        }
    }
    e.count = k;
}

} // namespace

bool is_perfect_square(std::int32_t n) {
    const auto r = static_cast<std::int32_t>(extended_sqrt(n));
    return mul(r, r) == n;
}

SqrtExpansion expand_sqrt(std::int32_t n, std::int32_t capacity) {
    SqrtExpansion e;
    e.n = n;
    e.capacity = std::clamp(capacity, std::int32_t{1}, max_capacity);
    e.sqrt_n = extended_sqrt(n);
    e.root = static_cast<std::int32_t>(e.sqrt_n);
    e.terms[0] = e.root;
    e.p[0] = 0;
    e.q[0] = 1;
    e.period = 0;
    e.count = 1;
    if (n < 0 || mul(e.root, e.root) == n || e.capacity < 2) return e;
    // k = 1: P_1 = a_0 and Q_1 = (n - P_1^2) / Q_0 = n - a_0^2.
    e.p[1] = e.root;
    e.q[1] = sub(n, mul(e.root, e.root));
    e.terms[1] = term(e.sqrt_n, e.p[1], e.q[1]);
    e.count = 2;
    if (e.terms[1] == mul(2, e.root))
        e.period = 1;
    else
        continue_expansion(e, e.capacity - 1, true);
    return e;
}

void extend_terms(SqrtExpansion& e, std::int32_t last) {
    // The step reads index k - 2: a record holding a_0 alone cannot go on.
    if (e.count < 2) return;
    continue_expansion(e, std::min(last, std::min(e.capacity, max_capacity) - 1), false);
}

} // namespace contfrac
