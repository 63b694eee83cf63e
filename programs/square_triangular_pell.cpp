// square_triangular_pell: the first ten n with n (n + 1) / 2 = c^2, from x^2 - 8 y^2 = 1.
// With x = 2n + 1 and y = c the equation becomes 4n^2 + 4n = 8c^2.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"
#include "programs/console.hpp"
#include "programs/exercises.hpp"
#include "programs/pell_support.hpp"

namespace contfrac {

void print_square_triangular_pell(std::FILE* out, std::int32_t radicand, std::int32_t solutions) {
    // More solutions than max_capacity cannot fit; the bound also keeps 2 j T within 32 bits.
    solutions = std::clamp(solutions, std::int32_t{0}, max_capacity);
    std::fprintf(out, "rac %2.d : ", radicand);
    SqrtExpansion e = expand_sqrt(radicand, max_capacity);
    const std::int32_t period = e.period;
    std::fprintf(out, "  T=%d\n", period);
    // The j-th solution of x^2 - n y^2 = 1 sits at j T - 1 for an even period, as for sqrt(8),
    // and at 2 j T - 1 for an odd one, whose ends alternate with solutions of -1.
    const std::int32_t last = pell_solution_index(period, solutions);
    extend_terms(e, last + 1);
    const Convergents c = compute_convergents(held_terms(e), last, max_capacity);
    put_line(out, "\n Solutions :");
    // A square radicand (period 0) or a solution beyond the capacity prints nothing.
    for (std::int32_t j = 1; j <= solutions; ++j) {
        const std::int32_t index = pell_solution_index(period, j);
        if (!holds(c, index)) break;
        const auto at = static_cast<std::size_t>(index);
        const std::int64_t x = c.num[at];
        std::fprintf(out, " n = %d   c = %d\n", static_cast<std::int32_t>((x - 1) / 2), c.den[at]);
    }
}

} // namespace contfrac

#ifndef CONTFRAC_NO_MAIN
int main() {
    constexpr std::int32_t radicand = 8;
    constexpr std::int32_t solutions = 10;
    contfrac::print_square_triangular_pell(stdout, radicand, solutions);
    return contfrac::finish("square_triangular_pell");
}
#endif
