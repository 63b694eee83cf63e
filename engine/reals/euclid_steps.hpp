#pragma once

// Euclid's algorithm on a fraction written out, a division a line: 355 = 3 * 113 + 16,
// 113 = 7 * 16 + 1, 16 = 16 * 1 + 0, the quotients its terms, beside their convergents.

#include <cstdint>
#include <functional>

#include "../integers/integer.hpp"

namespace contfrac {

// Step k: dividend = a * divisor + remainder, a the term a_k, and the convergent p_k / q_k
// (q_k > 0).  The divisor of step k is the dividend of step k + 1, its remainder the divisor.
struct EuclidStep {
    std::uint64_t k = 0;
    Integer dividend;
    Integer a;
    Integer divisor;
    Integer remainder;
    Integer p;
    Integer q;
};

// Calls on(step) for each division from num / den (den != 0, as typed, not reduced) until the
// remainder is 0; the last divisor is then gcd(num, den) up to its sign.  By floor division
// every remainder lies in [0, |divisor|) and the terms are rational_terms'; truncating, it has
// the dividend's sign and the terms are truncated_terms'.  A den < 0 is first moved to num.
void for_each_euclid_step(const Integer& num, const Integer& den, bool truncate,
                          const std::function<void(const EuclidStep& step)>& on);

} // namespace contfrac
