// The fundamental solution of x^2 - 61 y^2 = 1 through the installed library.

#include <cstdio>
#include <span>

#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"

int main() {
    contfrac::SqrtExpansion e = contfrac::expand_sqrt(61);
    // The period of sqrt 61 is 11, which is odd, so +1 first comes at index 2 * 11 - 1 = 21. Terms
    // up to index 22 cover it, as they would for an even period.
    contfrac::extend_terms(e, 2 * e.period);
    const std::int32_t i = contfrac::pell_solution_index(e.period, 1);
    const contfrac::Convergents c = contfrac::compute_convergents(
        std::span<const std::int32_t>(e.terms.data(), static_cast<std::size_t>(e.count)), i);
    const auto at = static_cast<std::size_t>(i);
    std::printf("%d %d\n", c.num[at], c.den[at]);
    return 0;
}
