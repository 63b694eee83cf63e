// The fundamental solution of x^2 - 991 y^2 = 1 through the installed engine.

#include <iostream>

#include <contfrac/engine/pell.hpp>

int main() {
    auto a = contfrac::solve_pell(contfrac::Integer(991));
    std::cout << a.plus.x << " " << a.plus.y << "\n";
}
