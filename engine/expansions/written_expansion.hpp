#pragma once

// Continued fractions as a user writes them, finite or eventually periodic, and their exact
// values: [a_0; a_1, ..., a_m, (b_1, ..., b_T)] is a_0 + 1 / (a_1 + ... 1 / y) with the
// purely periodic y = [b_1; ..., b_T, y], a quadratic irrational.
//
// The folder expansions/ is the top of the engine: expansions as a user writes them, their
// exact values, the nearest-integer and backward kinds of expansion, and the best
// approximations of a real number.  It uses every folder below:
// integers/, pell/ and reals/.

#include <string>
#include <string_view>
#include <vector>

#include "../integers/integer.hpp"
#include "../reals/quadratic_irrational.hpp"
#include "kinds.hpp"

namespace contfrac {

// The terms before the period, then the period (empty for a finite expansion), of the kind's
// continued fraction, whose rule every term after the first keeps (>= 1 for a regular one); a
// period is never empty when there is one.
struct WrittenExpansion {
    std::vector<Integer> preperiod;
    std::vector<Integer> period;
    Kind kind = Kind::regular;
};

bool operator==(const WrittenExpansion& x, const WrittenExpansion& y);

// The fault in a text that is not an expansion, with its column from 1:
// "empty period at column 3", "')' expected at column 9, found end of input".
struct WrittenExpansionError {
    std::string message;
};

// Parentheses nest no deeper than the one period.
inline constexpr int max_expansion_depth = 1;

// Reads terms separated by spaces or commas, the period last in parentheses, optionally inside
// brackets with a semicolon after the first term: "3 7 15 1", "2, ( 1 1 1 4 )", "(2)",
// "[0; 1, (8, 3, 34, 3)]".  Terms are integers of any size, the first of any sign, the others as
// the kind's rule allows (kind_fault).  Throws WrittenExpansionError.
WrittenExpansion parse_written_expansion(std::string_view text, Kind kind = Kind::regular);

// The bracket form, which parses back to the same expansion: "[2; (1, 1, 1, 4)]", "[(2)]".
std::string print_written_expansion(const WrittenExpansion& expansion);

// The exact value, by the kind's recurrence: a rational for a finite expansion (it needs a
// term), else the quadratic irrational.
QuadraticIrrational expansion_value(const WrittenExpansion& expansion);

// The canonical text of x with the fewest signs: "3", "-7/2", "sqrt(7)", "3*sqrt(2)",
// "1+sqrt(2)", "2-3*sqrt(5)", "(1+2*sqrt(3))/5", "sqrt(5)/2", "-sqrt(5)/2".
std::string format_value(const QuadraticIrrational& x);

} // namespace contfrac
