#include "kernel.hpp"

#include <cmath>

namespace contfrac {

namespace {

std::uint64_t isqrt(std::uint64_t n) {
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

bool is_eligible(std::uint64_t n) {
    for (std::uint64_t p = 2; p <= n / p; ++p) {
        if (n % p != 0) continue;
        n /= p;
        if (n % p == 0 || p % 4 == 3) return false;
    }
    return n % 4 != 3;
}

} // namespace

// The plain walk over the whole period: a_k = (a0 + P_k) / Q_k, P_{k+1} = a_k Q_k - P_k,
// Q_{k+1} = (n - P_{k+1}^2) / Q_k, until Q = 1.  The unit is the product of the complete
// quotients (P_k + sqrt n) / Q_k, k = 1..T, each within a few ulps.
BlockTally walk_block(std::uint64_t first, std::uint64_t last) {
    BlockTally tally;
    std::uint64_t longest = 0;
    double greatest_low = -1;
    for (std::uint64_t n = first;; ++n) {
        const std::uint64_t a0 = isqrt(n);
        if (a0 * a0 != n) {
            const double root = std::sqrt(static_cast<double>(n));
            std::uint64_t p = a0;
            std::uint64_t q = n - a0 * a0;
            std::uint64_t period = 1;
            double log_unit = std::log((static_cast<double>(p) + root) / static_cast<double>(q));
            while (q != 1) {
                const std::uint64_t a = (a0 + p) / q;
                p = a * q - p;
                q = (n - p * p) / q;
                log_unit += std::log((static_cast<double>(p) + root) / static_cast<double>(q));
                ++period;
            }
            const double bound = 8 * static_cast<double>(period) * 0x1p-52 * (1 + log_unit);
            ++tally.radicands;
            tally.period_sum += period;
            const bool odd = period % 2 == 1;
            tally.odd_periods += odd ? 1 : 0;
            if (is_eligible(n)) {
                ++tally.eligible;
                tally.eligible_odd += odd ? 1 : 0;
            }
            if (tally.histogram.size() <= period) tally.histogram.resize(period + 1);
            ++tally.histogram[period];
            if (period > longest) {
                longest = period;
                tally.period_records.push_back({n, period});
            }
            if (log_unit + bound > greatest_low) {
                tally.regulator_candidates.push_back({n, log_unit, bound});
                greatest_low = std::max(greatest_low, log_unit - bound);
            }
        }
        if (n == last) break;
    }
    return tally;
}

} // namespace contfrac
