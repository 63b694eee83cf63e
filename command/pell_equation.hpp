#pragma once

// pell N --equals K: the classes of solutions of x^2 - N y^2 = K, in pell's layouts.

#include <cstdint>
#include <string>
#include <vector>

#include "command/output.hpp"
#include "engine/integers/integer.hpp"
#include "engine/pell/pell_equation.hpp"

namespace contfrac {

struct EquationRequest {
    std::vector<PellEquationPlan> plans; // one for each K, in the order asked
    bool named = false;                  // several K: each text line names its own
    bool json = false;
    bool listed = false;     // --solutions: the count smallest positive solutions
    std::uint64_t count = 1; // solutions listed, and in the JSON
};

// "Les trois premières solutions", in words up to ten.
std::string first_solutions(std::uint64_t count);

// The answers for one radicand, K after K; nothing for a square, which a range may hold.
void print_pell_equation(Output& out, const Integer& n, const EquationRequest& r);

} // namespace contfrac
