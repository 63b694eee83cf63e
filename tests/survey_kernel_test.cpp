#include "engine/survey/kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"
#include "engine/pell/regulator.hpp"
#include "engine/survey/kernel_sieve.hpp"
#include "engine/survey/kernel_walk.hpp"

namespace {

using contfrac::BlockTally;
using std::uint64_t;

constexpr uint64_t top = (uint64_t{1} << 62U) - 1; // the largest n the kernel serves
constexpr uint64_t edge_root = (uint64_t{1} << 31U) - 1;
constexpr uint64_t edge_square = edge_root * edge_root; // the largest square below 2^62

uint64_t isqrt(uint64_t n) {
    auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

bool eligible_by_trial_division(uint64_t n) {
    for (uint64_t p = 2; p <= n / p; ++p) {
        if (n % p != 0) continue;
        n /= p;
        if (n % p == 0 || p % 4 == 3) return false;
    }
    return n % 4 != 3;
}

// The reference: every n walked over its whole period until Q = 1, with a logarithm a step.
BlockTally plain_walk_block(uint64_t first, uint64_t last) {
    BlockTally tally;
    std::map<uint64_t, uint64_t> periods;
    uint64_t longest = 0;
    double greatest_low = -1;
    for (uint64_t n = first;; ++n) {
        const uint64_t a0 = isqrt(n);
        if (a0 * a0 != n) {
            const double root = std::sqrt(static_cast<double>(n));
            uint64_t p = a0;
            uint64_t q = n - a0 * a0;
            uint64_t period = 1;
            double log_unit = std::log((static_cast<double>(p) + root) / static_cast<double>(q));
            while (q != 1) {
                const uint64_t a = (a0 + p) / q;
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
            if (eligible_by_trial_division(n)) {
                ++tally.eligible;
                tally.eligible_odd += odd ? 1 : 0;
            }
            ++periods[period];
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
    for (const auto& [t, count] : periods)
        tally.histogram.push_back({t, count});
    return tally;
}

// R of n as the big-number engine certifies it, 18 significant digits, and its period.
struct Certified {
    uint64_t period = 0;
    double regulator = 0;
};

Certified certified(uint64_t n) {
    const contfrac::PellSize size = contfrac::pell_size(contfrac::Integer(std::to_string(n)));
    return {size.period, std::stod(size.regulator)};
}

// The estimate's interval holds the certified value; the decimal and its conversion are
// within 2^-52 of it.
void expect_within_bound(const contfrac::RegulatorCandidate& got, double regulator) {
    EXPECT_LE(std::fabs(got.estimate - regulator), got.bound + 0x1p-52 * regulator)
        << "n = " << got.n << ": estimate " << got.estimate << " bound " << got.bound
        << " certified " << regulator;
    EXPECT_GT(got.bound, 0) << "n = " << got.n;
}

struct Range {
    uint64_t first;
    uint64_t last;
};

// Blocks of one n, a square and T = 1 among them; across the kernel's segments of 2^14 n and
// the squares; stretches near 10^8, 10^9 and 2^32; near 10^12, where periods pass the 2^16 the
// kernel counts in a table; and the top below 2^62, where P, Q and a Q come nearest 2^32.
constexpr Range tally_ranges[] = {
    {2, 2},
    {4, 4},
    {5, 5},
    {2, 40000},
    {99999000, 100001000},
    {999999500, 1000000000},
    {(uint64_t{1} << 32U) - 150, (uint64_t{1} << 32U) + 150},
    {1000000000000, 1000000000012},
    {edge_square - 1, edge_square + 2},
    {top - 1, top},
};

TEST(SurveyKernel, TalliesMatchTheWalkOfTheWholePeriod) {
    for (const Range& range : tally_ranges) {
        SCOPED_TRACE(std::to_string(range.first) + ".." + std::to_string(range.last));
        const BlockTally fast = contfrac::walk_block(range.first, range.last);
        const BlockTally plain = plain_walk_block(range.first, range.last);
        EXPECT_EQ(fast.radicands, plain.radicands);
        EXPECT_EQ(fast.period_sum, plain.period_sum);
        EXPECT_EQ(fast.odd_periods, plain.odd_periods);
        EXPECT_EQ(fast.eligible, plain.eligible);
        EXPECT_EQ(fast.eligible_odd, plain.eligible_odd);
        EXPECT_EQ(fast.histogram, plain.histogram);
        EXPECT_EQ(fast.period_records, plain.period_records);
        // The candidates differ as the bounds do; where both hand on an n, the estimates
        // agree within both bounds.
        for (const auto& c : fast.regulator_candidates) {
            const auto same =
                std::find_if(plain.regulator_candidates.begin(), plain.regulator_candidates.end(),
                             [&](const auto& p) { return p.n == c.n; });
            if (same != plain.regulator_candidates.end()) {
                EXPECT_LE(std::fabs(same->estimate - c.estimate), same->bound + c.bound)
                    << "n = " << c.n;
            }
        }
        EXPECT_TRUE(std::is_sorted(fast.regulator_candidates.begin(),
                                   fast.regulator_candidates.end(),
                                   [](const auto& a, const auto& b) { return a.n < b.n; }));
    }
}

// The regulator records of 2..3000 by the certified values are all among the candidates, and
// every candidate's interval holds its certified value.
TEST(SurveyKernel, CandidatesHoldTheRegulatorRecords) {
    constexpr uint64_t last = 3000;
    const BlockTally tally = contfrac::walk_block(2, last);
    std::vector<uint64_t> records;
    double greatest = -1;
    for (uint64_t n = 2; n <= last; ++n) {
        const uint64_t a0 = isqrt(n);
        if (a0 * a0 == n) continue;
        const double regulator = certified(n).regulator;
        if (regulator > greatest) {
            greatest = regulator;
            records.push_back(n);
        }
    }
    std::vector<uint64_t> candidates;
    for (const auto& c : tally.regulator_candidates) {
        candidates.push_back(c.n);
        expect_within_bound(c, certified(c.n).regulator);
    }
    for (const uint64_t n : records)
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), n))
            << "record " << n << " is not a candidate";
}

// Every n of a stretch, its period and its regulator against the engine's: small n of both
// parities; stretches near 10^9 and 2^36 with their longest periods, whose walks outlast the
// rest and are gathered into fewer lanes at the end; and short periods at the top below
// 2^62, a^2 - 1, a^2 + 1, a^2 + 2 (T = 2, 1, 2) and 2^62 - 2, 2^62 - 1 (T = 4, 2).
TEST(SurveyKernel, RegulatorsLieWithinTheirBoundsOfTheCertifiedOnes) {
    const Range stretches[] = {{2, 700},
                               {999997000, 1000000000},
                               {(uint64_t{1} << 36U) - 1000, uint64_t{1} << 36U},
                               {(uint64_t{1} << 44U) - 20, uint64_t{1} << 44U},
                               {edge_square - 1, edge_square + 2},
                               {top - 1, top}};
    std::vector<contfrac::WalkedRadicand> walked;
    for (const Range& range : stretches) {
        contfrac::walk_stretch(range.first, range.last - range.first + 1, walked);
        for (uint64_t i = 0; i < walked.size(); ++i) {
            const uint64_t n = range.first + i;
            const uint64_t a0 = isqrt(n);
            if (a0 * a0 == n) {
                EXPECT_EQ(walked[i].period, 0U) << "square " << n;
                continue;
            }
            const Certified expected = certified(n);
            EXPECT_EQ(walked[i].period, expected.period) << "n = " << n;
            expect_within_bound({n, walked[i].regulator, walked[i].bound}, expected.regulator);
        }
    }
}

// The factors of n < 2^63 by trial division to 2^16 and Pollard's rho beyond.
__extension__ using Wide = unsigned __int128;

uint64_t mul_mod(uint64_t a, uint64_t b, uint64_t m) {
    return static_cast<uint64_t>(static_cast<Wide>(a) * b % m);
}

uint64_t pow_mod(uint64_t a, uint64_t e, uint64_t m) {
    uint64_t r = 1;
    for (; e != 0; e >>= 1U, a = mul_mod(a, a, m))
        if ((e & 1U) != 0) r = mul_mod(r, a, m);
    return r;
}

// Miller-Rabin with the first twelve primes as bases, exact below 3.3 10^24.
constexpr uint64_t bases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};

bool is_prime(uint64_t n) {
    if (n < 2) return false;
    for (const uint64_t p : bases)
        if (n % p == 0) return n == p;
    uint64_t d = n - 1;
    int s = 0;
    for (; d % 2 == 0; d /= 2)
        ++s;
    for (const uint64_t a : bases) {
        uint64_t x = pow_mod(a, d, n);
        if (x == 1 || x == n - 1) continue;
        bool composite = true;
        for (int i = 1; i < s && composite; ++i) {
            x = mul_mod(x, x, n);
            composite = x != n - 1;
        }
        if (composite) return false;
    }
    return true;
}

uint64_t rho(uint64_t n) {
    for (uint64_t c = 1;; ++c) {
        uint64_t x = 2;
        uint64_t y = 2;
        uint64_t d = 1;
        while (d == 1) {
            x = (mul_mod(x, x, n) + c) % n;
            y = (mul_mod(y, y, n) + c) % n;
            y = (mul_mod(y, y, n) + c) % n;
            d = std::gcd(x > y ? x - y : y - x, n);
        }
        if (d != n) return d;
    }
}

void factor(uint64_t n, std::vector<uint64_t>& primes) {
    if (n == 1) return;
    if (is_prime(n)) {
        primes.push_back(n);
        return;
    }
    const uint64_t d = rho(n);
    factor(d, primes);
    factor(n / d, primes);
}

bool eligible_by_factoring(uint64_t n) {
    std::vector<uint64_t> primes;
    for (uint64_t p = 2; p < 65536 && p <= n / p; ++p)
        for (; n % p == 0; n /= p)
            primes.push_back(p);
    factor(n, primes);
    std::sort(primes.begin(), primes.end());
    if (std::adjacent_find(primes.begin(), primes.end()) != primes.end()) return false;
    return std::none_of(primes.begin(), primes.end(), [](uint64_t p) { return p % 4 == 3; });
}

// The sieve against factoring: from 1, where the primes themselves are in the stretch; past
// 65537^2 = 2^32 + 2^17 + 1, where the sieving primes pass 2^16 and come from the sieve of the
// odd numbers, the first of them striking its square; near
// 2^46; and at the top below 2^62, with sieving primes near 2^31.
TEST(SurveyKernel, EligibilityMatchesFactoring) {
    for (const Range& range :
         {Range{1, 3000}, Range{uint64_t{65537} * 65537 - 1500, uint64_t{65537} * 65537 + 1500},
          Range{(uint64_t{1} << 46U) - 1000, (uint64_t{1} << 46U) + 1000},
          Range{top - 1000, top}}) {
        std::vector<char> eligible;
        contfrac::sieve_eligible(range.first, range.last, eligible);
        ASSERT_EQ(eligible.size(), range.last - range.first + 1);
        uint64_t count = 0;
        for (uint64_t n = range.first;; ++n) {
            const bool expected = eligible_by_factoring(n);
            count += expected ? 1 : 0;
            EXPECT_EQ(eligible[n - range.first] != 0, expected) << "n = " << n;
            if (n == range.last) break;
        }
        EXPECT_GT(count, 0U);
    }
}

} // namespace
