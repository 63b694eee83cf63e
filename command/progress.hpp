#pragma once

// Progress of long work: one line on standard error, rewritten in place, shown only when
// standard error is a terminal that standard output is not.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/pell/quadratic.hpp"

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

// Clears the progress line, if one is shown.
void end_progress();

// The same from a signal handler or std::terminate: no lock, no allocation.
void end_progress_now();

} // namespace contfrac
