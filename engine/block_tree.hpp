#pragma once

// One radicand on several threads: a pool of tasks in ranks and a tree of blocks of terms.
// Private to the engine.

#include <functional>
#include <span>

#include "engine/integer.hpp"
#include "engine/pell.hpp"
#include "engine/products.hpp"
#include "engine/quadratic.hpp"

namespace contfrac {

// Computes every product of a set, side by side where it can.
using MultiplyAll = std::function<void(std::span<const Product>)>;

// pell_from_half_period with its large products given to multiply_all (in pell.cpp).
PellAnswer pell_from_half_period_with(const HalfPeriod& half, const TermMatrix& product,
                                      const MultiplyAll& multiply_all);

// solve_pell on work.threads >= 2 threads.
PellAnswer solve_pell_on_threads(const Integer& n, const Work& work);

} // namespace contfrac
