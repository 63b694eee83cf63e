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

// Stores p, q and the term at index k >= 1 from the entries below it.  For k = 1 it takes
// Q_1 = (n - P_1^2) / Q_0; later Q_k = Q_{k-2} + a_{k-1} (P_{k-1} - P_k), which needs no
// division.  Returns false, storing nothing, when the quotient has no 32-bit integer part:
// that never happens for 1 <= n < 2^31, where 1 <= Q_k and 0 <= P_k, a_k <= 2 sqrt(n).
bool store_term(SqrtExpansion& e, std::int32_t k) {
    const auto i = static_cast<std::size_t>(k);
    const std::int32_t p = sub(mul(e.terms[i - 1], e.q[i - 1]), e.p[i - 1]);
    const std::int32_t q = k == 1 ? sub(e.n, mul(p, p)) / e.q[0]
                                  : add(e.q[i - 2], mul(e.terms[i - 1], sub(e.p[i - 1], p)));
    if (q == 0) return false;
    // Q_k divides n - P_k^2 and sqrt(n) is irrational, so x_k stays at least 1/(4n) from
    // an integer: far more than the rounding error, and truncation gives the exact term.
    const long double x = (e.sqrt_n + static_cast<long double>(p)) / static_cast<long double>(q);
    if (!(x > -2147483649.0L && x < 2147483648.0L)) return false;
    e.p[i] = p;
    e.q[i] = q;
    e.terms[i] = static_cast<std::int32_t>(x);
    e.count = k + 1;
    return true;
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
    if (n < 0 || mul(e.root, e.root) == n) return e;
    const std::int32_t twice_root = 2 * e.root;
    for (std::int32_t k = 1; k < e.capacity && store_term(e, k); ++k) {
        if (e.terms[static_cast<std::size_t>(k)] == twice_root) {
            e.period = k;
            break;
        }
    }
    return e;
}

void extend_terms(SqrtExpansion& e, std::int32_t last) {
    // The step for k >= 2 reads index k - 2: a record holding a_0 alone cannot go on.
    if (e.count < 2) return;
    const std::int32_t end = std::min(last, std::min(e.capacity, max_capacity) - 1);
    for (std::int32_t k = e.count; k <= end && store_term(e, k); ++k) {
    }
}

} // namespace contfrac
