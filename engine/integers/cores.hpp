#pragma once

// The cores the work may run on.

namespace contfrac {

// The cores this process may run on, its CPU affinity as oneTBB reads it, at least 1.  "Every core"
// means these, not the machine's.
unsigned usable_cores();

// The size of a oneTBB arena for work asked to run on threads: at most the usable cores, since
// oneTBB gives no more and says so on standard error; at least 1.
int arena_threads(unsigned threads);

} // namespace contfrac
