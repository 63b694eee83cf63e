// square_triangular: the first ten n with n (n + 1) / 2 = c^2, by a recurrence alone.
// (x + y sqrt 8)(3 + sqrt 8) = (3x + 8y) + (x + 3y) sqrt 8 steps through the solutions of
// x^2 - 8 y^2 = 1 from (3, 1); each gives n = (x - 1) / 2 and c = y.

#include <cstdint>
#include <cstdio>

#include "programs/console.hpp"
#include "programs/exercises.hpp"

namespace contfrac {

void print_square_triangular(std::FILE* out, std::int32_t lines) {
    // Held modulo 2^32, like every 32-bit value of the suite; exact for the first 12 lines.
    std::uint32_t x = 3;
    std::uint32_t y = 1;
    for (std::int32_t line = 1; line <= lines; ++line) {
        if (line > 1) {
            const std::uint32_t next_x = 3 * x + 8 * y;
            const std::uint32_t next_y = x + 3 * y;
            x = next_x;
            y = next_y;
        }
        const std::int64_t signed_x = static_cast<std::int32_t>(x);
        std::fprintf(out, " n = %d   c = %d\n", static_cast<std::int32_t>((signed_x - 1) / 2),
                     static_cast<std::int32_t>(y));
    }
}

} // namespace contfrac

#ifndef CONTFRAC_NO_MAIN
int main() {
    constexpr std::int32_t lines = 10;
    contfrac::print_square_triangular(stdout, lines);
    return contfrac::finish("square_triangular");
}
#endif
