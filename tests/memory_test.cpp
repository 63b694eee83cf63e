#include "engine/integers/memory.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"
#include "engine/pell/pell.hpp"

namespace {

using contfrac::Integer;

std::uint64_t bits(const Integer& v) {
    return mpz_sizeinbase(v.get_mpz_t(), 2);
}

// The bound from the half period never exceeds the bytes of the solution the plain
// recurrence finds, and is not idle on the long periods.
TEST(Memory, BoundsThePellSolutionFromBelow) {
    for (unsigned long n = 2; n <= 3000; ++n) {
        SCOPED_TRACE(n);
        const contfrac::PellAnswer a = contfrac::solve_pell_reference(n);
        if (a.period == 0) continue;
        const std::uint64_t size = bits(a.plus.x) + bits(a.plus.y);
        const std::uint64_t bound = contfrac::pell_bytes_at_least(n, a.period / 2);
        EXPECT_LE(8 * bound, size);
        if (a.period >= 60) {
            EXPECT_GT(bound, 0U);
        }
    }
}

// The bound of the j-th solution from the first, against the powers multiplied out.
TEST(Memory, BoundsTheLaterSolutionsFromBelow) {
    for (unsigned long n = 2; n <= 200; ++n) {
        SCOPED_TRACE(n);
        const contfrac::PellAnswer a = contfrac::solve_pell_reference(n);
        if (a.period == 0) continue;
        contfrac::PellSolution s = a.plus;
        for (std::uint64_t j = 1; j <= 30; ++j) {
            const std::uint64_t size = bits(s.x) + bits(s.y);
            const std::uint64_t bound = contfrac::pell_power_bytes_at_least(n, a.plus.x, j);
            EXPECT_LE(8 * bound, size) << j;
            if (j == 30) {
                // Within the bytes' rounding and y's log2 sqrt(2n) of the truth: from the unit's
                // own size, not from bits(x_1) - 1 (2.5 times too small for n = 2).
                EXPECT_GE(8 * bound + 16 + bits(contfrac::Integer(2 * n)), size);
            }
            s = contfrac::next_pell_solution(a.plus, s, n);
        }
    }
}

} // namespace
