#include "kernel_sieve.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace contfrac {

std::uint64_t word_isqrt(std::uint64_t n) {
    // The double is within one of the root below 2^62; (r + 1)^2 < 2^63 cannot overflow.
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

namespace {

using std::uint64_t;

// The primes below 2^16, enough to sieve the primes up to 2^32 > sqrt(2^62).
const std::vector<uint64_t>& small_primes() {
    static const std::vector<uint64_t> primes = [] {
        constexpr std::size_t top = 1U << 16U;
        std::vector<bool> composite(top);
        std::vector<uint64_t> found;
        for (std::size_t i = 2; i < top; ++i) {
            if (composite[i]) continue;
            found.push_back(i);
            for (std::size_t j = i * i; j < top; j += i)
                composite[j] = true;
        }
        return found;
    }();
    return primes;
}

// Calls f(p) for every prime p <= top (top < 2^32), in increasing order: the small primes,
// then the rest from a sieve of the odd numbers by them, 2^16 at a time.  (2^16 itself and
// the numbers from the largest small prime 65521 to it are composite.)
template <class F>
void for_primes_up_to(uint64_t top, F f) {
    const std::vector<uint64_t>& small = small_primes();
    for (const uint64_t p : small) {
        if (p > top) return;
        f(p);
    }
    constexpr uint64_t odds = 1U << 16U;
    std::vector<char> composite(odds); // composite[i]: low + 2 i
    for (uint64_t low = (uint64_t{1} << 16U) + 1; low <= top; low += 2 * odds) {
        const uint64_t high = std::min(top, low + 2 * odds - 2);
        std::fill(composite.begin(), composite.end(), 0);
        for (std::size_t k = 1; k < small.size(); ++k) {
            const uint64_t p = small[k];
            if (p * p > high) break;
            uint64_t j = std::max(p * p, (low + p - 1) / p * p);
            if (j % 2 == 0) j += p;
            for (; j <= high; j += 2 * p)
                composite[(j - low) / 2] = 1;
        }
        for (uint64_t i = low; i <= high; i += 2)
            if (composite[(i - low) / 2] == 0) f(i);
    }
}

} // namespace

// The sieve strikes the multiples of 4, of every prime p = 3 (mod 4) and of p^2 for every
// p = 1 (mod 4), p <= sqrt(last).  An n it leaves is 2^e c F with e <= 1, F a squarefree
// product of primes = 1 (mod 4), and c = 1 or a single prime > sqrt(last) (two would exceed
// last).  F = 1 (mod 4), so the odd part of n is = c (mod 4), and n is eligible exactly when
// that odd part is = 1 (mod 4): no division by the primes found is needed.
void sieve_eligible(uint64_t first, uint64_t last, std::vector<char>& eligible) {
    const uint64_t count = last - first + 1;
    eligible.assign(count, 1);
    const auto strike = [&](uint64_t step) {
        for (uint64_t j = (first + step - 1) / step * step; j <= last; j += step)
            eligible[j - first] = 0;
    };
    for_primes_up_to(word_isqrt(last), [&](uint64_t p) {
        if (p == 2)
            strike(4);
        else if (p % 4 == 3)
            strike(p);
        else if (p * p <= last)
            strike(p * p);
    });
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t n = first + i;
        const uint64_t odd_part = n % 2 == 0 ? n / 2 : n;
        if (odd_part % 4 != 1) eligible[i] = 0;
    }
}

} // namespace contfrac
