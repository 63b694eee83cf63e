#pragma once

// Pell's equations x^2 - n y^2 = 1 and x^2 - n y^2 = -1 for any n >= 0.

#include <cstdint>
#include <optional>

#include "engine/integer.hpp"
#include "engine/quadratic.hpp"

namespace contfrac {

struct PellSolution {
    Integer x;
    Integer y;
};

struct PellAnswer {
    Integer root;              // floor(sqrt(n))
    std::uint64_t period = 0;  // of sqrt(n); 0 for a square, which has no positive solution
    PellSolution plus;         // the smallest positive solution of x^2 - n y^2 = 1
    std::optional<PellSolution> minus; // of x^2 - n y^2 = -1: there is one iff T is odd
};

// How the work may run: threads for one large n (1: this thread alone), and progress.
struct Work {
    unsigned threads = 1;
    Progress progress;
};

// The fundamental solutions for n; plus and minus are left zero when n is a square.
PellAnswer solve_pell(const Integer& n, const Work& work = {});

// The solution after current: (x1 + y1 sqrt n)(x + y sqrt n), first = (x1, y1).
PellSolution next_pell_solution(const PellSolution& first, const PellSolution& current,
                                const Integer& n);

} // namespace contfrac
