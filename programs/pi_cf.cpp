// pi_cf: the first ten terms of the continued fraction of pi, in floating point, and their
// convergents.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "contfrac/convergents.hpp"
#include "programs/console.hpp"
#include "programs/exercises.hpp"

namespace contfrac {
namespace {

bool fits_int32(long double x) {
    return x > -2147483649.0L && x < 2147483648.0L;
}

} // namespace

void print_pi_cf(std::FILE* out, double x0, std::int32_t terms) {
    constexpr std::int32_t quotient_capacity = 100;
    std::array<double, quotient_capacity> x; // complete quotients
    std::array<std::int32_t, max_capacity> a;
    terms = std::clamp(terms, std::int32_t{0}, quotient_capacity);
    std::size_t count = 0;
    long double q = x0; // the complete quotient before rounding to double
    // A quotient without a 32-bit integer part, or an exact rational (a fractional part of 0),
    // ends the expansion.
    while (count < static_cast<std::size_t>(terms) && fits_int32(q)) {
        x[count] = static_cast<double>(q);
        a[count] = static_cast<std::int32_t>(q); // truncated from the unrounded quotient
        std::fprintf(out, "%d ", a[count]);
        const double fraction = x[count] - a[count]; // exact: a double's fractional part
        ++count;
        if (fraction == 0) break;
        q = 1.0L / fraction;
    }
    put_line(out, "\n\n");
    const Convergents c =
        compute_convergents({a.data(), count}, static_cast<std::int32_t>(count) - 1);
    for (std::size_t i = 0; i < count; ++i)
        std::fprintf(out, "%d/%d\n\n", c.num[i], c.den[i]);
}

} // namespace contfrac

#ifndef CONTFRAC_NO_MAIN
int main() {
    constexpr double pi = 3.141592653589793;
    constexpr std::int32_t terms = 10;
    contfrac::print_pi_cf(stdout, pi, terms);
    return contfrac::finish("pi_cf");
}
#endif
