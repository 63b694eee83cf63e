#include "contfrac/sqrt_expansion.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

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

// trunc(x) for sqrt(n) and the complete quotients x_k, all below 2^17.  Rounding to double
// moves x by at most 2^-37, while sqrt(n) (n < 2^31 not a square) and every x_k stay more
// than 2^-34 from an integer (|sqrt(n) - c| >= 1 / (sqrt(n) + c), and Q_k < 2 sqrt(n) + 1):
// the integer part is unchanged.  The double truncates in one SSE2 instruction, with no
// change of the x87 rounding mode, whose cost swings with code alignment on some processors.
std::int32_t integer_part(long double x) {
    return static_cast<std::int32_t>(static_cast<double>(x));
}

// a_k = trunc((sqrt(n) + P_k) / Q_k), the quotient rounded to the 64-bit significand.  Its
// rounding error is far below the distance of x_k from an integer, so a_k is exact.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "exact terms need a long double significand of 64 bits or more (x87 extended); "
              "with fewer, a quotient near an integer may truncate to the wrong term");
std::int32_t term(long double sqrt_n, std::int32_t p, std::int32_t q) {
    return integer_part((sqrt_n + static_cast<long double>(p)) / static_cast<long double>(q));
}

// The entries at index k - 1 and Q_{k-2}, from which index k follows.
struct Step {
    std::int32_t a, p, q, q_before;
};

// P_k = a_{k-1} Q_{k-1} - P_{k-1} and Q_k = Q_{k-2} + a_{k-1} (P_{k-1} - P_k), which needs no
// division.
Step next_pq(const Step& s) {
    const std::int32_t p = sub(mul(s.a, s.q), s.p);
    return {0, p, add(s.q_before, mul(s.a, sub(s.p, p))), s.q};
}

void store(SqrtExpansion& e, std::int32_t k, const Step& s) {
    const auto i = static_cast<std::size_t>(k);
    e.terms[i] = s.a;
    e.p[i] = s.p;
    e.q[i] = s.q;
}

} // namespace

bool is_perfect_square(std::int32_t n) {
    const std::int32_t r = integer_part(extended_sqrt(n));
    return mul(r, r) == n;
}

SqrtExpansion expand_sqrt(std::int32_t n, std::int32_t capacity) {
    SqrtExpansion e;
    e.n = n;
    e.capacity = std::clamp(capacity, std::int32_t{1}, max_capacity);
    e.sqrt_n = extended_sqrt(n);
    e.root = integer_part(e.sqrt_n);
    e.terms[0] = e.root;
    e.p[0] = 0;
    e.q[0] = 1;
    e.period = 0;
    e.count = 1;
    if (n < 0 || mul(e.root, e.root) == n) return e;
    // Here 1 <= n < 2^31 is not a square: every Q_k >= 1 and 0 <= P_k <= sqrt(n), so each
    // quotient lies in (0, 2^17) and needs no test.  k = 1: P_1 = a_0, Q_1 = n - a_0^2.
    const long double sqrt_n = e.sqrt_n;
    const std::int32_t twice_root = 2 * e.root;
    Step s{0, e.root, n - e.root * e.root, 1};
    std::int32_t k = 1;
    while (k < e.capacity) {
        s.a = term(sqrt_n, s.p, s.q);
        store(e, k, s);
        if (s.a == twice_root) {
            e.period = k++;
            break;
        }
        s = next_pq(s);
        ++k;
    }
    e.count = k;
    return e;
}

void extend_terms(SqrtExpansion& e, std::int32_t last) {
    const std::int32_t end = std::min(last, std::min(e.capacity, max_capacity) - 1);
    // The step reads index k - 2, so a record holding a_0 alone cannot go on.  A record
    // altered by hand may hold anything: the quotient is formed only for sqrt_n < 2^16,
    // Q_k >= 1 and 0 <= P_k < 2^30, where it lies in (0, 2^31).
    std::int32_t k = e.count;
    const long double sqrt_n = e.sqrt_n;
    if (k < 2 || k > end || !(sqrt_n >= 0 && sqrt_n < 65536)) return;
    const auto before = static_cast<std::size_t>(k - 1);
    Step s{e.terms[before], e.p[before], e.q[before], e.q[before - 1]};
    for (; k <= end; ++k) {
        s = next_pq(s);
        if (s.q < 1 || detail::bits(s.p) >= 0x40000000u) break;
        s.a = term(sqrt_n, s.p, s.q);
        store(e, k, s);
    }
    e.count = k;
}

} // namespace contfrac
