#pragma once

// Progress of long work: one line on standard error, rewritten in place, shown only when
// standard error is a terminal that standard output is not.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/pell/quadratic.hpp"
#include "engine/reals/work_steps.hpp"

namespace contfrac {

// Whether a new line is due: progress is shown and the last one is a while old.
bool progress_due();

// Shows "contfrac: " and text, cut to the terminal's width.
void show_progress(std::string_view text);

// A reporter of a count, shown as "contfrac: 1048576 terms of sqrt(N)" for what = "terms of
// sqrt(N)", or an empty one when no progress is shown.
Progress counted_progress(std::string what);

// The same for "terms of pell " and n: the text is made only when progress is shown.
Progress counted_progress(std::string_view what, const Integer& n);

// Work whose single steps may run for seconds without returning (one ball of ten million
// bits): its line is drawn by a thread of its own, a delay after the watch begins (200 ms, or
// CONTFRAC_PROGRESS_DELAY milliseconds) and every 200 ms after, so that quick work shows
// nothing; once the delay is over, each step is also drawn as it begins.  The line is cleared
// when the watch ends, however the work ends.  Nothing is started when no progress is shown.
struct WatchState;
struct ProgressWatch {
    ProgressWatch();
    ~ProgressWatch();
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;
    std::unique_ptr<WatchState> state; // none when no progress is shown
};

// The step under way, shown with the seconds it has run: "pi at 9967296 bits, try 1, 2.4 s".
void watch_step(ProgressWatch& watch, std::string text);

// The seconds of a step as shown, to the tenth below: "2.4 s" for 2.49 s.
std::string seconds_text(std::chrono::steady_clock::duration elapsed);

// A count from now on, shown as "1048576 terms of pi" for what = "terms of pi".
void watch_count(ProgressWatch& watch, std::string_view what, std::uint64_t count);

// A reporter of a count into the watch, or an empty one when no progress is shown.
Progress watched_count(ProgressWatch& watch, std::string what);

// The steps of work on the real number label as steps of the watch: "pi at 9967296 bits,
// try 1", then "..., certifying" while its terms are taken; "isolating the roots of x^3-2",
// "root 2/3 of x^3-2 at 4096 bits, try 1".  Empty when no progress is shown.
StepReport watched_steps(ProgressWatch& watch, std::string label);

// Clears the progress line, if one is shown.
void end_progress();

// The same from a signal handler or std::terminate: no lock, no allocation.
void end_progress_now();

} // namespace contfrac
