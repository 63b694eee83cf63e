#pragma once

// Pell's equations x^2 - n y^2 = 1 and x^2 - n y^2 = -1 for any n >= 0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "integer.hpp"
#include "quadratic.hpp"

namespace contfrac {

struct PellSolution {
    Integer x;
    Integer y;
};

struct PellAnswer {
    Integer root;                      // floor(sqrt(n))
    std::uint64_t period = 0;          // of sqrt(n); 0 for a square, which has no positive solution
    PellSolution plus;                 // the smallest positive solution of x^2 - n y^2 = 1
    std::optional<PellSolution> minus; // of x^2 - n y^2 = -1: there is one iff T is odd
};

// How the work may run: threads for one large n (1: this thread alone), and progress.  On
// several threads each multiplies blocks of block_terms terms at a time.
struct Work {
    unsigned threads = 1;
    Progress progress;
    std::size_t block_terms = std::size_t{1} << 16;
};

// The fundamental solutions for n; plus and minus are left zero when n is a square.
PellAnswer solve_pell(const Integer& n, const Work& work = {});

// The same by the plain way: the terms of a whole period (two for odd T) and the convergent
// recurrence p_k = a_k p_{k-1} + p_{k-2} in big integers.  Quadratic in T: for tests.
PellAnswer solve_pell_reference(const Integer& n);

// The solution after current: (x1 + y1 sqrt n)(x + y sqrt n), first = (x1, y1).
PellSolution next_pell_solution(const PellSolution& first, const PellSolution& current,
                                const Integer& n);

// A product of the matrices [[a, 1], [1, 0]]: [[p, p_before], [q, q_before]], where
// p / q = [a_i; ..., a_j] and p_before / q_before drops its last term.  Its determinant
// p q_before - p_before q is (-1)^(number of terms).
struct TermMatrix {
    Integer p = 1;
    Integer p_before = 0;
    Integer q = 0;
    Integer q_before = 1;
};

// The same in machine words, while its entries fit; p is the largest of them.
struct WordMatrix {
    std::uint64_t p = 1;
    std::uint64_t p_before = 0;
    std::uint64_t q = 0;
    std::uint64_t q_before = 1;
};

// The product of terms pushed one by one, balanced without storing them: word leaves as long
// as they fit, multiplied into a run of a few limbs (small n never go further), and the runs
// into a binary counter of partial products, where levels[i] holds 2^i runs when filled[i].
// Every big multiplication thus has operands of about equal size.
struct TermProduct {
    WordMatrix leaf;
    TermMatrix run;
    Integer scratch;
    std::vector<TermMatrix> levels;
    std::vector<bool> filled;
    unsigned threads = 1; // for the multiplications of one merge
};

// Multiplies the leaf into the run and resets it to the identity.
void flush_leaf(TermProduct& product);

inline void push_term(TermProduct& product, std::uint64_t a) {
    __extension__ using Word128 = unsigned __int128;
    WordMatrix& m = product.leaf;
    // m [[a, 1], [1, 0]] = [[a p + p_before, p], [a q + q_before, q]]; q <= p.
    Word128 p = Word128{m.p} * a + m.p_before;
    if (p >> 64 != 0) {
        flush_leaf(product);
        p = a; // the identity times the term
    }
    // a q + q_before <= a p + p_before, which fits now.
    const std::uint64_t q = m.q * a + m.q_before;
    m.p_before = m.p;
    m.q_before = m.q;
    m.p = static_cast<std::uint64_t>(p);
    m.q = q;
}

// A term past 64 bits: a leaf of its own.
void push_term(TermProduct& product, const Integer& a);

// The product of every term pushed; the counter is left empty.  With right_column_only the
// left column (p, q) may be left 0, which saves the largest multiplications of the even case.
TermMatrix take_product(TermProduct& product, bool right_column_only = false);

// x = left right, entry by entry (x may not be either operand).
void multiply(TermMatrix& x, const TermMatrix& left, const TermMatrix& right, unsigned threads);

// The fundamental solutions from the centre of the period: half from the expansion, and
// product = [[a_0, 1], [1, 0]] ... [[a_m, 1], [1, 0]] = [[p_m, p_{m-1}], [q_m, q_{m-1}]].
// Even T = 2m: p_{m-1}^2 - n q_{m-1}^2 = (-1)^m Q_m, so x = (2 p_{m-1}^2 - (-1)^m Q_m) / Q_m
// = (p_{m-1}^2 + n q_{m-1}^2) / Q_m and y = 2 p_{m-1} q_{m-1} / Q_m.  Odd T = 2m + 1:
// u = p_m q_m + p_{m-1} q_{m-1}, v = q_m^2 + q_{m-1}^2 give u^2 - n v^2 = -1, and
// x = u^2 + n v^2 = 2 u^2 + 1, y = 2 u v.
PellAnswer pell_from_half_period(const HalfPeriod& half, const TermMatrix& product);

} // namespace contfrac
