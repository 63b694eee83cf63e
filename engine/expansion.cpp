/*
 * Euclid's algorithm turns a fraction into continued fraction terms, and a two-step recurrence
 * folds terms back into convergents.
 */
#include "engine/expansion.hpp"

namespace contfrac {

// Floor division gives r the sign of b, so with den > 0 every term after the first is >= 1: -7/2
// gives -4, 2.
std::vector<Integer> rational_terms(const Integer& num, const Integer& den) {
    std::vector<Integer> terms;
    Integer a = num, b = den, q, r;
    while (b != 0) {
        mpz_fdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
        terms.push_back(q);
        a = b;
        b = r;
    }
    return terms;
}

// Rounding toward zero lets later terms be negative: -7/2 gives -3, -2.
std::vector<Integer> truncated_terms(const Integer& num, const Integer& den) {
    std::vector<Integer> terms;
    Integer a = num, b = den, q, r;
    while (b != 0) {
        mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
        terms.push_back(q);
        a = b;
        b = r;
    }
    return terms;
}

std::optional<Fraction> parse_decimal(std::string_view) {
    return std::nullopt;
}

std::vector<Integer> constant_terms(Constant, std::size_t) {
    return {};
}

void for_each_convergent(std::span<const Integer> terms,
                         const std::function<void(const Integer& h, const Integer& k)>& on) {
    // These seeds make the first convergent a_0 / 1: terms 3, 7 give 3/1, then 22/7.
    Integer h2 = 0, h1 = 1, k2 = 1, k1 = 0;
    for (const Integer& a : terms) {
        Integer h = a * h1 + h2;
        Integer k = a * k1 + k2;
        on(h, k);
        h2 = std::move(h1);
        h1 = std::move(h);
        k2 = std::move(k1);
        k1 = std::move(k);
    }
}

} // namespace contfrac
