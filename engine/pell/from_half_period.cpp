/*
 * Turns the matrix product of the terms up to the centre of the period into the fundamental
 * solutions, by two functions with the same arithmetic. Each first restores a_0, then branches on
 * the parity of the period: an even one divides by q_middle, an odd one builds the solution for -1
 * and squares it. They differ in who multiplies: the first works product by product, the second
 * passes sets of independent products to its caller's function.
 */
#include "engine/pell/from_half_period.hpp"

#include <array>
#include <utility>

namespace contfrac {

PellAnswer pell_from_half_period(const HalfPeriod& half, const TermMatrix& product) {
    PellAnswer answer;
    answer.root = half.root;
    answer.period = half.period;
    // A square has no period and no centre to work from, so only root and period are set.
    if (half.period == 0) return answer;
    const Integer& a0 = half.root;
    const mpz_srcptr q_middle = half.q_middle.get_mpz_t();
    // [[a_0, 1], [1, 0]] product = [[p_m, p_{m-1}], [q_m, q_{m-1}]].
    Integer p_before = a0 * product.p_before + product.q_before;
    const Integer& q_before = product.p_before;
    Integer& x = answer.plus.x;
    Integer& y = answer.plus.y;
    if (half.period % 2 == 0) {
        mul_or_square({&x, &p_before, &p_before});
        x *= 2;
        // The sign is that of (-1)^m: for n = 3, m = 1 and q_middle = 2, so x = (2 * 1 + 2) / 2 =
        // 2.
        if (half.middle % 2 == 0)
            x -= half.q_middle;
        else
            x += half.q_middle;
        mpz_divexact(x.get_mpz_t(), x.get_mpz_t(), q_middle);
        mul(y, p_before, q_before);
        y *= 2;
        mpz_divexact(y.get_mpz_t(), y.get_mpz_t(), q_middle);
        return answer;
    }
    const Integer p = a0 * product.p + product.q;
    const Integer& q = product.p;
    PellSolution minus;
    // For n = 13 the convergents 4/1 and 7/2 give 7 * 2 + 4 * 1 = 18 and 2^2 + 1^2 = 5, and then x
    // = 2 * 18^2 + 1 = 649.
    dot(minus.x, p, q, p_before, q_before);
    dot(minus.y, q, q, q_before, q_before);
    mul_or_square({&x, &minus.x, &minus.x});
    x *= 2;
    x += 1;
    mul(y, minus.x, minus.y);
    y *= 2;
    answer.minus = std::move(minus);
    return answer;
}

// The period must not be 0. multiply_all must return only when its whole set is computed, as the
// results are used at once.
PellAnswer pell_from_half_period_with(const HalfPeriod& half, const TermMatrix& product,
                                      const MultiplyAll& multiply_all) {
    PellAnswer answer;
    answer.root = half.root;
    answer.period = half.period;
    const Integer& a0 = half.root;
    const Integer p_before = a0 * product.p_before + product.q_before;
    const Integer& q_before = product.p_before;
    Integer& x = answer.plus.x;
    Integer& y = answer.plus.y;
    if (half.period % 2 == 0) {
        const std::array<Product, 2> products{
            {{&x, &p_before, &p_before}, {&y, &p_before, &q_before}}};
        multiply_all(products);
        x *= 2;
        if (half.middle % 2 == 0)
            x -= half.q_middle;
        else
            x += half.q_middle;
        mpz_divexact(x.get_mpz_t(), x.get_mpz_t(), half.q_middle.get_mpz_t());
        y *= 2;
        mpz_divexact(y.get_mpz_t(), y.get_mpz_t(), half.q_middle.get_mpz_t());
        return answer;
    }
    const Integer p = a0 * product.p + product.q;
    const Integer& q = product.p;
    PellSolution minus;
    Integer t1, t2;
    const std::array<Product, 4> halves{{{&minus.x, &p, &q},
                                         {&t1, &p_before, &q_before},
                                         {&minus.y, &q, &q},
                                         {&t2, &q_before, &q_before}}};
    multiply_all(halves);
    minus.x += t1;
    minus.y += t2;
    // A second set, because its operands are the finished sums of the first.
    const std::array<Product, 2> products{{{&x, &minus.x, &minus.x}, {&y, &minus.x, &minus.y}}};
    multiply_all(products);
    x *= 2;
    x += 1;
    y *= 2;
    answer.minus = std::move(minus);
    return answer;
}

} // namespace contfrac
