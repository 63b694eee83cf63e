#pragma once

// Big products: GMP's below a size, FLINT's FFT above; Winograd's seven products for a
// product of term matrices.  Private to the engine.

#include <array>
#include <cstddef>
#include <span>

#include "engine/integer.hpp"
#include "engine/pell.hpp"

namespace contfrac {

// Operands from this many limbs on are multiplied on several threads, when allowed: below,
// starting a thread costs more than the multiplication.
inline constexpr std::size_t threaded_limbs = 20000;
// From this many limbs on, Winograd's seven products beat the eight plain ones.
inline constexpr std::size_t winograd_limbs = 60;

// x = a b; x must not be a or b.
void mul(Integer& x, const Integer& a, const Integer& b);

// x = a b + c d.
void dot(Integer& x, const Integer& a, const Integer& b, const Integer& c, const Integer& d);

// One product x = a b of a set whose members may be computed side by side.
struct Product {
    Integer* x;
    const Integer* a;
    const Integer* b;
};

// x = a b, a square by GMP's, which is faster than FLINT's FFT multiplication there.
void mul_or_square(const Product& m);

// Each product in turn.
void multiply_in_turn(std::span<const Product> products);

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
