#pragma once

// The walk of each n of a stretch to the centre of its period, n by n in order.  Private to
// the survey's kernel, which takes its counts and records from it.

#include <cstdint>
#include <vector>

namespace contfrac {

struct WalkedRadicand {
    std::uint64_t period = 0; // 0: n is a square
    double regulator = 0;     // R = ln(x + y sqrt n) within regulator +- bound
    double bound = 0;
};

// walked[i] for n = first + i, i < count, 2 <= first, first + count <= 2^62.  The processor's
// vector path unless CONTFRAC_SURVEY_KERNEL=portable is set in the environment.
void walk_stretch(std::uint64_t first, std::uint64_t count, std::vector<WalkedRadicand>& walked);

} // namespace contfrac
