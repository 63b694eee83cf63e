#pragma once

// The answers of Pell's equation and how its work may run, shared by the ways of solving it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "../integers/integer.hpp"
#include "quadratic.hpp"

namespace contfrac {

struct PellSolution {
    Integer x;
    Integer y;
};

struct PellAnswer {
    Integer root;                      // floor(sqrt(n))
    std::uint64_t period = 0;          // of sqrt(n); 0 for a square, which has no positive solution
    PellSolution plus;                 // the smallest positive solution of x^2 - n y^2 = 1
    std::optional<PellSolution> minus; // of x^2 - n y^2 = -1: there is one iff T is odd
};

// How the work may run: threads for one large n (1: this thread alone), and progress.  On
// several threads each multiplies blocks of block_terms terms at a time.
struct Work {
    unsigned threads = 1;
    Progress progress;
    std::size_t block_terms = std::size_t{1} << 16;
    // On several threads, told the decimal digits of x (exact but near a power of ten) before
    // its last products, so that its conversion may be prepared meanwhile.
    std::function<void(std::size_t)> on_digits;
};

} // namespace contfrac
