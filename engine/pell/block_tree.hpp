#pragma once

// One radicand on several threads: a pool of tasks in ranks and a tree of blocks of terms.
// Private to the engine.

#include "engine/integers/integer.hpp"
#include "engine/pell/pell_answer.hpp"

namespace contfrac {

// solve_pell on work.threads >= 2 threads.
PellAnswer solve_pell_on_threads(const Integer& n, const Work& work);

} // namespace contfrac
