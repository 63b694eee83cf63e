#pragma once

// The general equation x^2 - n y^2 = k, k != 0, n > 1 not a square, by the method of
// Lagrange, Matthews and Mollin: for each f with f^2 | k, the primitive solutions of
// X^2 - n Y^2 = m = k / f^2 read off the expansions of (z + sqrt n) / |m|, one for each
// root z of z^2 = n (mod |m|).

#include <cstdint>
#include <functional>
#include <vector>

#include "../integers/integer.hpp"
#include "pell.hpp"

namespace contfrac {

// The solutions fall into classes {+-(x + y sqrt n) e^j}, e the smallest unit of norm 1.
struct PellEquationAnswer {
    PellSolution unit;                     // e = x_1 + y_1 sqrt n; 0 when no class
    std::vector<PellSolution> fundamental; // each class's member with x, y > 0 and the least
                                           // x; by increasing x
};

struct PrimePower {
    Integer p;
    unsigned long e = 0;
};

// What depends on k alone, worked out once for many n: each f with f^2 | k, m = k / f^2,
// and the prime powers of |m|.
struct EquationDivisor {
    Integer f;
    Integer m;
    Integer modulus; // |m|
    std::vector<PrimePower> factors;
    // For a small |m|: the roots z of z^2 = r (mod |m|), -|m|/2 < z <= |m|/2, of each r.
    std::vector<std::vector<std::int64_t>> roots_by_residue;
};

struct PellEquationPlan {
    Integer k;
    std::vector<EquationDivisor> divisors;
};

PellEquationPlan plan_pell_equation(const Integer& k); // k != 0

// Thrown when |m| has a square prime factor past 64 bits that divides n: the roots of
// z^2 = n modulo it are then far too many to list.
struct TooManyRoots {};

PellEquationAnswer solve_pell_equation(const Integer& n, const PellEquationPlan& plan);
PellEquationAnswer solve_pell_equation(const Integer& n, const Integer& k);

// The roots z of z^2 = a (mod m), 0 <= z < m, increasing; m >= 1.
std::vector<Integer> square_roots_modulo(const Integer& a, const Integer& m);

// Calls on(s) for the count smallest solutions with x, y > 0, by increasing x.
void for_each_positive_solution(const PellEquationAnswer& answer, const Integer& n,
                                std::uint64_t count,
                                const std::function<void(const PellSolution& s)>& on);

} // namespace contfrac
