#pragma once

// Products of the matrices [[a, 1], [1, 0]] of continued-fraction terms: in machine words while
// they fit, then balanced in big integers.  Private to the engine.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/integers/integer.hpp"
#include "engine/integers/products.hpp"

namespace contfrac {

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

// x = left right by Winograd's form of Strassen's seven products, which multiply_all computes;
// x may not be an operand.
template <class MultiplyAll>
void multiply_winograd(TermMatrix& x, const TermMatrix& left, const TermMatrix& right,
                       MultiplyAll&& multiply_all) {
    const Integer &a11 = left.p, &a12 = left.p_before, &a21 = left.q, &a22 = left.q_before;
    const Integer &b11 = right.p, &b12 = right.p_before, &b21 = right.q, &b22 = right.q_before;
    const Integer s1 = a21 + a22, s2 = s1 - a11, s3 = a11 - a21, s4 = a12 - s2;
    const Integer t1 = b12 - b11, t2 = b22 - t1, t3 = b22 - b12, t4 = t2 - b21;
    Integer m1, m2, m3, m4, m5, m6, m7;
    const std::array<Product, 7> products{{{&m1, &a11, &b11},
                                           {&m2, &a12, &b21},
                                           {&m3, &s4, &b22},
                                           {&m4, &a22, &t4},
                                           {&m5, &s1, &t1},
                                           {&m6, &s2, &t2},
                                           {&m7, &s3, &t3}}};
    multiply_all(std::span<const Product>(products));
    x.p = m1 + m2;
    m1 += m6; // u2
    m7 += m1; // u3 = u2 + m7
    m1 += m5; // u4 = u2 + m5
    x.p_before = m1 + m3;
    x.q = m7 - m4;
    x.q_before = m7 + m5;
}

} // namespace contfrac
