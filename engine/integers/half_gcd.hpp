#pragma once

// Continued fractions of big rationals by a half-gcd of our own, private to the engine.
//
// Euclid's quotients of a / b come from the leading bits alone until the remainders reach about
// half of a's length: the top halves are expanded first (recursively), the quotients found are
// carried to the whole numbers by one 2 x 2 matrix, and whatever quotient the truncation got
// wrong is taken back, which an exact test shows.  At the bottom, Lehmer's steps on the leading
// 62 bits give a matrix of words per 31 bits or so; at the top the products run in transform
// space (ntt_product.hpp), side by side on oneTBB's threads where both are large.

#include <cstddef>
#include <vector>

#include <gmp.h>

#include "engine/integers/integer.hpp"

namespace contfrac {

// Terms of continued fractions in order, nearly all of a word: a term that fills more than a
// word is stored as 0 in words and in full in huge, in its turn.  Every term is >= 1.
struct CfracTerms {
    std::vector<mp_limb_t> words;
    std::vector<Integer> huge;
};

// The product [[m0, m1], [m2, m3]] of the matrices [[q, 1], [1, 0]] of the terms q taken, so that
// (a, b) = M (a', b') for the remainders a', b'; odd when their count is, det M = (-1)^count.
struct TermMatrix {
    Integer m[4] = {1, 0, 0, 1};
    bool odd = false;
};

// The number of terms held.
std::size_t term_count(const CfracTerms& terms);

// Euclid's steps on a > b >= 0, the quotients appended to terms and (a, b) replaced by the
// remainders, while b has more than stop_bits bits: when it returns a > b >= 0 and b has at
// most about stop_bits bits (a few terms more or fewer).  Every term is exact.  m, when given,
// is multiplied on the right by the matrix of the terms appended.
void reduce(Integer& a, Integer& b, std::size_t stop_bits, TermMatrix* m, CfracTerms& terms);

// Every quotient of Euclid's algorithm on a > b >= 0, appended to terms: the continued fraction
// of a / b when b > 0, its last term >= 2.  a and b are consumed.
void expand(Integer& a, Integer& b, CfracTerms& terms);

// The terms shared by every real of [x, y] (or [y, x]) with x = xn / xd, y = yn / yd > 1 and
// positive denominators, appended to terms up to at least limit of them (a few more may come):
// each term q leaves both ends' remainders in (1, infinity), so that no term ends an end.
// x alone is expanded, by reduce, as far as the width of the ball lets the terms be shared;
// one matrix product carries y to the same terms, and the terms y does not share are taken
// back.  All four are consumed.
void ball_terms(Integer& xn, Integer& xd, Integer& yn, Integer& yd, std::size_t limit,
                CfracTerms& terms);

} // namespace contfrac
