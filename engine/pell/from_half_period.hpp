#pragma once

// The fundamental solutions of Pell's equation from the product of the terms of half a
// period, on one thread or with the large products given to several.  Private to the engine.

#include <functional>
#include <span>

#include "engine/integers/products.hpp"
#include "engine/pell/pell_answer.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/pell/term_product.hpp"

namespace contfrac {

// The fundamental solutions from the centre of the period: half from the expansion, and
// product = [[a_0, 1], [1, 0]] ... [[a_m, 1], [1, 0]] = [[p_m, p_{m-1}], [q_m, q_{m-1}]].
// Even T = 2m: p_{m-1}^2 - n q_{m-1}^2 = (-1)^m Q_m, so x = (2 p_{m-1}^2 - (-1)^m Q_m) / Q_m
// = (p_{m-1}^2 + n q_{m-1}^2) / Q_m and y = 2 p_{m-1} q_{m-1} / Q_m.  Odd T = 2m + 1:
// u = p_m q_m + p_{m-1} q_{m-1}, v = q_m^2 + q_{m-1}^2 give u^2 - n v^2 = -1, and
// x = u^2 + n v^2 = 2 u^2 + 1, y = 2 u v.
PellAnswer pell_from_half_period(const HalfPeriod& half, const TermMatrix& product);

// Computes every product of a set, side by side where it can.
using MultiplyAll = std::function<void(std::span<const Product>)>;

// pell_from_half_period with its large products given to multiply_all.
PellAnswer pell_from_half_period_with(const HalfPeriod& half, const TermMatrix& product,
                                      const MultiplyAll& multiply_all);

} // namespace contfrac
