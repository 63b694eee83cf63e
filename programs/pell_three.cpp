// pell_three: the period of sqrt(8) and the first three solutions of x^2 - 8 y^2 = 1.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"
#include "programs/console.hpp"
#include "programs/exercises.hpp"
#include "programs/pell_support.hpp"

namespace contfrac {

void print_pell_three(std::FILE* out, std::int32_t radicand) {
    constexpr std::int32_t solutions = 3;
    std::fprintf(out, "rac %2.d : ", radicand);
    SqrtExpansion e = expand_sqrt(radicand);
    if (is_perfect_square(radicand)) {
        put_line(out, "pas de solution");
        return;
    }
    const std::int32_t period = e.period;
    std::fprintf(out, "  T=%d\n", period);
    // The j-th solution lies at index j T - 1 or 2 j T - 1, so 2 * 3 T terms serve either parity.
    extend_terms(e, 2 * solutions * period);
    const Convergents c =
        compute_convergents(held_terms(e), pell_solution_index(period, solutions));
    std::fprintf(out, "\nLes trois premi\xC3\xA8res solutions de x^2 - %d * y^2 = 1\n", radicand);
    // Solutions beyond the capacity (from an odd period above 16 or an even one above 33)
    // are not printed.
    for (std::int32_t j = 1; j <= solutions; ++j) {
        const std::int32_t index = pell_solution_index(period, j);
        if (!holds(c, index)) break;
        const auto at = static_cast<std::size_t>(index);
        std::fprintf(out, "%d   %d\n", c.num[at], c.den[at]);
    }
}

} // namespace contfrac

#ifndef CONTFRAC_NO_MAIN
int main() {
    constexpr std::int32_t radicand = 8;
    contfrac::print_pell_three(stdout, radicand);
    return contfrac::finish("pell_three");
}
#endif
