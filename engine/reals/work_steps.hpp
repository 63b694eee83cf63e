#pragma once

// The steps of long work on real numbers, told to whoever shows its progress.  One call of Arb
// or FLINT on a ball of ten million bits runs for seconds without a word, so the work says what
// it is about to do before each such call.

#include <cstdint>
#include <functional>

namespace contfrac {

enum class StepKind {
    ball,       // a ball computed at `bits` of working precision, the try `attempt`
    ball_terms, // the terms that ball certifies, taken
    isolation,  // the real roots of a polynomial isolated
    root,       // the root `count` of `total` refined
};

struct WorkStep {
    StepKind kind = StepKind::ball;
    std::uint64_t bits = 0;
    std::uint64_t attempt = 0; // from 1
    std::uint64_t count = 0;
    std::uint64_t total = 0;
};

// Called on the thread of the work, before each step; empty when no one watches.
using StepReport = std::function<void(const WorkStep& step)>;

// Calls report(step) when there is a report.
inline void report_step(const StepReport& report, const WorkStep& step) {
    if (report) report(step);
}

} // namespace contfrac
