#pragma once

// The walk of a block of n on machine words: the period of sqrt(n), its parity, whether n is
// eligible (squarefree, no prime factor = 3 mod 4), and the regulator in floating point with a
// bound on its error.  The regulators the bound cannot place among the block's records are
// handed on as candidates, to be decided exactly by the caller.

#include <cstdint>
#include <vector>

#include "survey.hpp"

namespace contfrac {

// R = ln(x + y sqrt n) lies within estimate +- bound.
struct RegulatorCandidate {
    std::uint64_t n = 0;
    double estimate = 0;
    double bound = 0;
};

// How many n of a block have period T.
struct PeriodCount {
    std::uint64_t period = 0;
    std::uint64_t count = 0;
    friend bool operator==(const PeriodCount&, const PeriodCount&) = default;
};

struct BlockTally {
    std::uint64_t radicands = 0;
    std::uint64_t period_sum = 0;
    std::uint64_t odd_periods = 0;
    std::uint64_t eligible = 0;
    std::uint64_t eligible_odd = 0;
    // Increasing T, each counted once: near 2^62 a period reaches 10^10, which no table
    // indexed by T could hold.
    std::vector<PeriodCount> histogram;
    std::vector<PeriodRecord> period_records; // within the block, increasing n
    // Every n of the block whose regulator may exceed that of every smaller n of the block:
    // those whose upper end exceeds the greatest lower end before them.  The block's records
    // are among them.
    std::vector<RegulatorCandidate> regulator_candidates;
};

// Walks first..last, 2 <= first <= last < survey_limit, on this thread.
BlockTally walk_block(std::uint64_t first, std::uint64_t last);

} // namespace contfrac
