#pragma once

// Exact numbers of Q(sqrt d): a rational, or a quadratic irrational (p + b sqrt(d)) / q, and the
// regular continued fraction of each, finite or eventually periodic (Lagrange).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "../integers/integer.hpp"

namespace contfrac {

// (p + b sqrt(d)) / q in canonical form: q > 0 and gcd(p, b, q) = 1.  An irrational has
// b != 0 and d > 1 squarefree; a rational has b = 0 and d = 1, so it reads p / q in lowest
// terms.
struct QuadraticIrrational {
    Integer p;
    Integer b;
    Integer d = 1;
    Integer q = 1;
};

bool operator==(const QuadraticIrrational& x, const QuadraticIrrational& y);

inline bool is_rational(const QuadraticIrrational& x) {
    return x.b == 0;
}

// The rational num / den (den != 0) in canonical form.
QuadraticIrrational rational_value(const Integer& num, const Integer& den);

// (p + b sqrt(r)) / q in canonical form, for any r >= 0 and q != 0: the square part of r goes
// into b, so a square r gives a rational.  r is made squarefree by factoring it: completely below
// 2^128, and beyond that as far as its factors below about 2^40 (fewer bits past 2^1024: 2^16
// by 2^8192) and its square cofactors show.
QuadraticIrrational quadratic_value(const Integer& p, const Integer& b, const Integer& r,
                                    const Integer& q);

// Field operations in Q(sqrt d).  Each is exact; nullopt when x and y are irrationals over
// different d, whose sum or product lies outside every quadratic field.  divide needs y != 0.
QuadraticIrrational negate(const QuadraticIrrational& x);
std::optional<QuadraticIrrational> add(const QuadraticIrrational& x, const QuadraticIrrational& y);
std::optional<QuadraticIrrational> subtract(const QuadraticIrrational& x,
                                            const QuadraticIrrational& y);
std::optional<QuadraticIrrational> multiply(const QuadraticIrrational& x,
                                            const QuadraticIrrational& y);
std::optional<QuadraticIrrational> divide(const QuadraticIrrational& x,
                                          const QuadraticIrrational& y);

// x^n for any integer n (x != 0 when n < 0), by squaring.
QuadraticIrrational power(const QuadraticIrrational& x, const Integer& n);

// The sign of x: -1, 0 or 1, decided exactly (p + b sqrt d against 0 by comparing squares).
int sign(const QuadraticIrrational& x);

// floor(x), exact.
Integer floor_value(const QuadraticIrrational& x);

// The regular continued fraction of x: a_0 = floor(x) of any sign, later terms >= 1.  A rational
// has a finite pre-period and an empty period; an irrational a pre-period, possibly empty, and
// its period, found from the complete quotients (P + sqrt D) / Q with Q | D - P^2, which are
// reduced (x > 1, -1 < conjugate < 0) from the end of the pre-period on and then cycle.
struct PeriodicTerms {
    std::vector<Integer> preperiod;
    std::vector<Integer> period;
};

PeriodicTerms periodic_terms(const QuadraticIrrational& x);

// The lengths of the two parts.
struct PeriodShape {
    std::uint64_t preperiod = 0;
    std::uint64_t period = 0;
};

// The same terms passed to on in order, with whether each lies in the period: the pre-period,
// then one period, never all held (a period can be long).
PeriodShape for_each_periodic_term(const QuadraticIrrational& x,
                                   const std::function<void(const Integer& a, bool periodic)>& on);

// The first count terms (all of them for a rational with fewer), the period repeated.
void for_each_leading_term(const QuadraticIrrational& x, std::uint64_t count,
                           const std::function<void(const Integer& a)>& on);

} // namespace contfrac
