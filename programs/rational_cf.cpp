// rational_cf: the continued fraction of 156/728 by Euclid's algorithm, with its convergents.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "contfrac/convergents.hpp"
#include "programs/console.hpp"
#include "programs/exercises.hpp"

namespace contfrac {

void print_rational_cf(std::FILE* out, std::int32_t a, std::int32_t b) {
    std::fprintf(out, "*** a= %d , b= %d ***\n", a, b);
    // Each remainder is smaller in magnitude than its divisor, so by Lame's theorem 32-bit
    // values give at most 46 terms.
    std::array<std::int32_t, max_capacity> terms;
    std::size_t count = 0;
    std::int32_t num = a;
    std::int32_t den = b;
    // Euclid ends at a zero remainder, the next denominator.  A zero b and the quotient
    // INT32_MIN / -1 have no 32-bit value: the expansion stops before them.
    while (den != 0 && !(num == std::numeric_limits<std::int32_t>::min() && den == -1)) {
        const std::int32_t q = num / den; // truncates toward zero; |q den| <= |num|
        const std::int32_t r = num - q * den;
        terms[count++] = q;
        num = den;
        den = r;
    }
    const auto last = static_cast<std::int32_t>(count) - 1;
    const Convergents c = compute_convergents({terms.data(), count}, last);
    for (std::size_t i = 0; i < count; ++i)
        std::fprintf(out, "\nA%d= %d / %d", static_cast<std::int32_t>(i), c.num[i], c.den[i]);
    std::fprintf(out, "\n\n%d / %d = ", a, b);
    for (std::size_t i = 0; i < count; ++i)
        std::fprintf(out, "%d ", terms[i]);
}

} // namespace contfrac

#ifndef CONTFRAC_NO_MAIN
int main() {
    constexpr std::int32_t a = 156;
    constexpr std::int32_t b = 728;
    contfrac::print_rational_cf(stdout, a, b);
    return contfrac::finish("rational_cf");
}
#endif
