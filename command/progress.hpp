#pragma once

// Progress of long work on standard error, shown only when standard error is a terminal.

#include <string>

#include "engine/quadratic.hpp"

namespace contfrac {

// A reporter of terms done for the expansion named by label ("sqrt(N)"), or an empty one
// when standard error is not a terminal.  Its line is cleared when the work ends.
Progress terminal_progress(std::string label);

// Clears the progress line, if one was shown.
void end_progress();

} // namespace contfrac
