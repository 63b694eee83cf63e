// sqrt_periods: the periodic continued fraction of sqrt(N) and its period, N = 2 ... 25.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "contfrac/sqrt_expansion.hpp"
#include "programs/console.hpp"
#include "programs/exercises.hpp"

namespace contfrac {

void print_sqrt_periods(std::FILE* out, std::int32_t first, std::int32_t last) {
    for (std::int64_t i = first; i <= last; ++i) {
        const auto n = static_cast<std::int32_t>(i);
        std::fprintf(out, "rac %2.d : ", n);
        const SqrtExpansion e = expand_sqrt(n);
        if (is_perfect_square(n)) {
            std::fprintf(out, "%d\n", e.root);
            continue;
        }
        // A period that does not end within the capacity shows as T=0.
        std::fprintf(out, "%d, ( ", e.root);
        for (std::int32_t k = 1; k <= e.period; ++k)
            std::fprintf(out, "%d ", e.terms[static_cast<std::size_t>(k)]);
        std::fprintf(out, ")  T=%d\n", e.period);
    }
}

} // namespace contfrac

#ifndef CONTFRAC_NO_MAIN
int main() {
    constexpr std::int32_t first_n = 2;
    constexpr std::int32_t last_n = 25;
    contfrac::print_sqrt_periods(stdout, first_n, last_n);
    return contfrac::finish("sqrt_periods");
}
#endif
