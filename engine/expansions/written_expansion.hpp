#pragma once

// Continued fractions as a user writes them, finite or eventually periodic, and their exact
// values: [a_0; a_1, ..., a_m, (b_1, ..., b_T)] is a_0 + 1 / (a_1 + ... 1 / y) with the
// purely periodic y = [b_1; ..., b_T, y], a quadratic irrational.  Or regular and infinite by a
// rule: [a_0; ..., a_m, (t_1(k), ..., t_T(k)) for k >= k_0], whose terms after a_m are
// t_1(k_0), ..., t_T(k_0), t_1(k_0 + 1), ..., as [2; (1, 2k, 1) for k >= 1] is e.
//
// The folder expansions/ is the top of the engine: expansions as a user writes them, their
// exact values, the nearest-integer and backward kinds of expansion, and the best
// approximations of a real number.  It uses every folder below: integers/, pell/,
// generalized/ (the polynomials of a rule, their reader and printer) and reals/.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../generalized/rule.hpp"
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
    // A rule in place of a period: the terms rule[0](k), ..., rule[T-1](k) for k = rule_from,
    // rule_from + 1, ... after the preperiod, polynomials in k, each an integer and >= 1 at
    // every k there but a_0; empty without a rule.  A rule writes a regular expansion.
    std::vector<RulePolynomial> rule{};
    Integer rule_from = 0;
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
// the kind's rule allows (kind_fault).  In place of the period a regular expansion may end with
// a rule, polynomials in k separated by commas: "[2; (1, 2k, 1) for k >= 1]",
// "[0; (2k+1) for k >= 0]", "[1; (k, (k^2+k)/2) for k >= 1]"; each must be an integer at every
// k >= k_0 and >= 1 there, but a_0 when the rule begins the expansion, and is refused where
// that cannot be shown.  Throws WrittenExpansionError.
WrittenExpansion parse_written_expansion(std::string_view text, Kind kind = Kind::regular);

// The bracket form, which parses back to the same expansion: "[2; (1, 1, 1, 4)]", "[(2)]".
std::string print_written_expansion(const WrittenExpansion& expansion);

// The exact value, by the kind's recurrence: a rational for a finite expansion (it needs a
// term), else the quadratic irrational.  The expansion has no rule.
QuadraticIrrational expansion_value(const WrittenExpansion& expansion);

// Passes the first count terms of the expansion to on, in order, and returns how many: count,
// or fewer for a finite expansion.  A period repeats and a rule runs on.
std::size_t for_each_written_term(const WrittenExpansion& expansion, std::size_t count,
                                  const std::function<void(const Integer& a)>& on);

// The value of a rule's expansion to digits decimals, truncated toward zero and certified:
// "2.71828", "-0.23840" for digits = 5.  The first n terms whose last two convergents bracket
// the value closely enough to decide every digit, n found by doubling; their product is balanced
// (binary splitting), its large multiplications on up to threads threads.  The expansion is
// infinite: a rule's, or a period's.
std::string rule_digits(const WrittenExpansion& expansion, std::size_t digits,
                        unsigned threads = 1);

// The canonical text of x with the fewest signs: "3", "-7/2", "sqrt(7)", "3*sqrt(2)",
// "1+sqrt(2)", "2-3*sqrt(5)", "(1+2*sqrt(3))/5", "sqrt(5)/2", "-sqrt(5)/2".
std::string format_value(const QuadraticIrrational& x);

} // namespace contfrac
