/*
 * Raises oneTBB's default concurrency to at least 1, so that the clamp's bounds never cross.
 */
#include "engine/integers/cores.hpp"

#include <algorithm>

#include <oneapi/tbb/info.h>

namespace contfrac {

unsigned usable_cores() {
    return static_cast<unsigned>(std::max(tbb::info::default_concurrency(), 1));
}

int arena_threads(unsigned threads) {
    return static_cast<int>(std::clamp(threads, 1U, usable_cores()));
}

} // namespace contfrac
