// The fundamental solution of x^2 - 991 y^2 = 1 through the installed engine, whose every
// public header compiles from the install prefix alone.

#include <iostream>

#include <contfrac/engine/expansions/best_approximation.hpp>
#include <contfrac/engine/expansions/written_expansion.hpp>
#include <contfrac/engine/integers/decimal.hpp>
#include <contfrac/engine/integers/memory.hpp>
#include <contfrac/engine/pell/pell.hpp>
#include <contfrac/engine/pell/pell_equation.hpp>
#include <contfrac/engine/pell/regulator.hpp>
#include <contfrac/engine/pell/sqrt_steps.hpp>
#include <contfrac/engine/reals/polynomial_roots.hpp>
#include <contfrac/engine/reals/real_value.hpp>

int main() {
    auto a = contfrac::solve_pell(contfrac::Integer(991));
    std::cout << a.plus.x << " " << a.plus.y << "\n";
}
