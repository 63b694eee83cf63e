#pragma once

// Continued fractions of given numbers: fractions, decimal literals and the constants
// pi, e and phi, and the convergents of any terms.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "../integers/integer.hpp"
#include "constant.hpp"
#include "work_steps.hpp"

namespace contfrac {

struct Fraction {
    Integer num;
    Integer den;
};

// The regular continued fraction of num / den (den != 0), by floor division:
// a_0 of any sign, every later term >= 1, the last >= 2 when there are two or more.
std::vector<Integer> rational_terms(const Integer& num, const Integer& den);

// Euclid's algorithm with truncating division (den != 0): q = trunc(num / den) and
// r = num - q den, until the remainder is 0.  -156/728 gives 0 -4 -1 -2.
std::vector<Integer> truncated_terms(const Integer& num, const Integer& den);

// The exact value of a decimal literal [+-]digits[.digits][(e|E)[+-]digits], with digits on
// at least one side of the point ("-12.5e-3", ".5", "3."), in lowest terms with den > 0;
// nullopt for anything else, and for an exponent beyond +-10^8.
std::optional<Fraction> parse_decimal(std::string_view text);

// The first count terms of the constant's continued fraction, each certified: computed from
// enclosing bounds whose precision rises until both ends agree on count terms.  The first try
// is at start_bits of precision, or at an estimate from the growth of the terms when 0; each
// shortfall doubles it.
std::vector<Integer> constant_terms(Constant constant, std::size_t count, long start_bits = 0);

// The same terms, each passed to on in order, in one Integer reused from call to call: no
// allocation per term, for long expansions that are printed as they come; each is passed as
// soon as a ball certifies it, a ball too wide for count terms certifying a prefix.  Each try is
// told to report, before its ball and before its terms.
void for_each_constant_term(Constant constant, std::size_t count,
                            const std::function<void(const Integer& a)>& on, long start_bits = 0,
                            const StepReport& report = {});

// The peak resident bytes of for_each_constant_term(constant, count) at its first precision,
// estimated from above: a fixed part, the list of terms (an fmpz each, larger ones beyond),
// and some bytes a bit of the ball (its ends, the expansion's matrices and products), fitted to
// the peak RSS measured from 10^5 to 10^8 terms, each part with a quarter to spare.  A retry
// at twice the precision, rare, is not counted.
std::uint64_t constant_terms_bytes(Constant constant, std::uint64_t count);

// The terms shared by every real number of [lower, upper] (lower <= upper, dens > 0), at most
// limit: the common prefix of the two ends' expansions, less a term that ends either one
// (its neighbours inside the interval go on differently).  A term is never guessed.
std::vector<Integer> interval_terms(const Fraction& lower, const Fraction& upper,
                                    std::size_t limit);

// Calls on(h_i, k_i) for each convergent h_i / k_i = [a_0; ..., a_i] of the terms, in order:
// h_i = a_i h_{i-1} + h_{i-2}, k_i = a_i k_{i-1} + k_{i-2}, from h_{-1} = 1, k_{-1} = 0, each
// passed with k_i >= 0: as -h_i / -k_i when terms of any sign make k_i negative.
void for_each_convergent(std::span<const Integer> terms,
                         const std::function<void(const Integer& h, const Integer& k)>& on);

} // namespace contfrac
