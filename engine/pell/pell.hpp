#pragma once

// Pell's equations x^2 - n y^2 = 1 and x^2 - n y^2 = -1 for any n >= 0.
//
// The folder pell/ holds sqrt(n) and Pell's equation exactly: the period of sqrt(n) and its
// half (quadratic.hpp), products of its terms, the tree of blocks that multiplies them on
// several threads, the fundamental solutions from the centre of the period, their sizes and
// regulator, the steps of one period, and x^2 - n y^2 = k.  It uses integers/ alone.

#include "../integers/integer.hpp"
#include "pell_answer.hpp"

namespace contfrac {

// The fundamental solutions for n; plus and minus are left zero when n is a square.
PellAnswer solve_pell(const Integer& n, const Work& work = {});

// The same by the plain way: the terms of a whole period (two for odd T) and the convergent
// recurrence p_k = a_k p_{k-1} + p_{k-2} in big integers.  Quadratic in T: for tests.
PellAnswer solve_pell_reference(const Integer& n);

// The solution after current: (x1 + y1 sqrt n)(x + y sqrt n), first = (x1, y1).
PellSolution next_pell_solution(const PellSolution& first, const PellSolution& current,
                                const Integer& n);

} // namespace contfrac
