#pragma once

// Progress of long work on standard error, shown only when standard error is a terminal.

#include "engine/integer.hpp"
#include "engine/quadratic.hpp"

namespace contfrac {

// A reporter of the terms done in the expansion of sqrt(n), or an empty one when standard
// error is not a terminal.
Progress terminal_progress(const Integer& n);

// Clears the progress line, if one was shown.
void end_progress();

} // namespace contfrac
