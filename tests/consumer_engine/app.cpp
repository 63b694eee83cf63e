// The fundamental solution of x^2 - 991 y^2 = 1 through the installed engine, whose every
// public header compiles from the install prefix alone.

#include <iostream>

#include <contfrac/engine/best_approximation.hpp>
#include <contfrac/engine/decimal.hpp>
#include <contfrac/engine/memory.hpp>
#include <contfrac/engine/pell.hpp>
#include <contfrac/engine/pell_equation.hpp>
#include <contfrac/engine/polynomial_roots.hpp>
#include <contfrac/engine/real_value.hpp>
#include <contfrac/engine/regulator.hpp>
#include <contfrac/engine/sqrt_steps.hpp>
#include <contfrac/engine/written_expansion.hpp>

int main() {
    auto a = contfrac::solve_pell(contfrac::Integer(991));
    std::cout << a.plus.x << " " << a.plus.y << "\n";
}
