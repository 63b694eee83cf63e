// pell_table: the smallest positive solution of x^2 - N y^2 = 1 for N = 2 ... 99.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"
#include "programs/console.hpp"
#include "programs/exercises.hpp"
#include "programs/pell_support.hpp"

namespace contfrac {

void print_pell_table(std::FILE* out, std::int32_t first, std::int32_t last) {
    for (std::int64_t i = first; i <= last; ++i) {
        const auto n = static_cast<std::int32_t>(i);
        std::fprintf(out, "  rac %2.d :  ", n);
        SqrtExpansion e = expand_sqrt(n);
        if (is_perfect_square(n)) {
            put_line(out, "pas de solution positive");
            continue;
        }
        extend_terms(e, 2 * e.period);
        const std::int32_t index = pell_solution_index(e.period, 1);
        const Convergents c = compute_convergents(held_terms(e), index);
        // A solution beyond the capacity (an odd period above 50, an even one above 100)
        // leaves its line empty.
        if (!holds(c, index)) {
            std::fputc('\n', out);
            continue;
        }
        const auto at = static_cast<std::size_t>(index);
        std::fprintf(out, "  %d   %d\n", c.num[at], c.den[at]);
    }
}

} // namespace contfrac

#ifndef CONTFRAC_NO_MAIN
int main() {
    constexpr std::int32_t first_n = 2;
    constexpr std::int32_t last_n = 99;
    contfrac::print_pell_table(stdout, first_n, last_n);
    return contfrac::finish("pell_table");
}
#endif
