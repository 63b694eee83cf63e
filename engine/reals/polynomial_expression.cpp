// An expression in x expanded into the coefficients of its polynomial, node by node in postfix
// order, each check made before the arithmetic it guards.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/integers/flint_polynomials.hpp"
#include "engine/reals/polynomial_roots.hpp"

namespace contfrac {
namespace {

[[noreturn]] void fail(const std::string& message) {
    throw PolynomialError{message};
}

// Bits of the largest numerator and of the common denominator together: a bound on every
// coefficient's.
slong bits_of(const fmpq_poly_t f) {
    return std::abs(_fmpz_vec_max_bits(f->coeffs, f->length)) +
           static_cast<slong>(fmpz_bits(f->den));
}

bool is_constant(const fmpq_poly_t f) {
    return fmpq_poly_degree(f) <= 0;
}

void check_size(slong degree, slong bits) {
    if (degree > max_polynomial_degree)
        fail("the degree exceeds " + std::to_string(max_polynomial_degree));
    if (bits > max_coefficient_bits)
        fail("a coefficient would exceed " + std::to_string(max_coefficient_bits) + " bits");
}

// The product's degree is the sum; a coefficient's bits at most the sum plus log2 of the terms
// summed.
void multiply(fmpq_poly_t out, const fmpq_poly_t f, const fmpq_poly_t g) {
    check_size(fmpq_poly_degree(f) + fmpq_poly_degree(g), bits_of(f) + bits_of(g) + 11);
    fmpq_poly_mul(out, f, g);
}

// f^n, n an integer constant: negative only for a constant f != 0.
void power(fmpq_poly_t out, const fmpq_poly_t f, const fmpq_poly_t exponent) {
    if (!is_constant(exponent)) fail("an exponent in x");
    FlintRational n;
    fmpq_poly_get_coeff_fmpq(n.value, exponent, 0);
    if (!fmpz_is_one(fmpq_denref(n.value))) fail("a power that is not an integer");
    const bool negative = fmpz_sgn(fmpq_numref(n.value)) < 0;
    if (negative && !is_constant(f)) fail("a negative power of x");
    if (negative && fmpq_poly_is_zero(f)) fail("a negative power of 0");
    fmpz_abs(fmpq_numref(n.value), fmpq_numref(n.value));
    const fmpz* e = fmpq_numref(n.value);
    // 0^n, 1^n and (-1)^n for any n >= 0 are 0^e, 1^e, (-1)^e with e in {0, 1, 2} of n's parity.
    if (fmpq_poly_is_zero(f) || (is_constant(f) && fmpz_is_pm1(f->coeffs) && fmpz_is_one(f->den))) {
        fmpq_poly_pow(out, f, fmpz_is_zero(e) ? 0 : (fmpz_is_even(e) ? 2 : 1));
    } else {
        // Each power of a non-unit has a degree or a bit more than the last: a bound on e first.
        const slong degree = fmpq_poly_degree(f);
        const slong limit = degree > 0 ? max_polynomial_degree : max_coefficient_bits;
        if (fmpz_cmp_si(e, limit) > 0) check_size(degree > 0 ? limit + 1 : 0, limit + 1);
        const slong k = fmpz_get_si(e);
        check_size(degree * k, (bits_of(f) + 11) * k);
        fmpq_poly_pow(out, f, static_cast<ulong>(k));
    }
    if (negative) fmpq_poly_inv(out, out);
}

} // namespace

std::vector<Fraction> polynomial_of(const Expression& expression) {
    std::vector<std::unique_ptr<RationalPolynomial>> values;
    values.reserve(expression.nodes.size());
    FlintRational c;
    for (const ExpressionNode& node : expression.nodes) {
        auto out = std::make_unique<RationalPolynomial>();
        fmpq_poly_struct* f = out->value;
        switch (node.kind) {
        case ExpressionKind::number:
            fmpz_set_mpz(fmpq_numref(c.value), node.number.num.get_mpz_t());
            fmpz_set_mpz(fmpq_denref(c.value), node.number.den.get_mpz_t());
            check_size(0, static_cast<slong>(fmpz_bits(fmpq_numref(c.value)) +
                                             fmpz_bits(fmpq_denref(c.value))));
            fmpq_poly_set_fmpq(f, c.value);
            break;
        case ExpressionKind::variable:
            fmpq_poly_set_coeff_si(f, 1, 1);
            break;
        case ExpressionKind::constant:
            fail("the constant " + std::string(constant_name(node.constant)));
        case ExpressionKind::call:
            fail("the function " + std::string(function_name(node.function)));
        case ExpressionKind::continued_fraction:
            fail("the continued fraction cf");
        case ExpressionKind::negate:
            fmpq_poly_neg(f, values[node.first]->value);
            break;
        case ExpressionKind::add:
        case ExpressionKind::subtract: {
            const fmpq_poly_struct* x = values[node.first]->value;
            const fmpq_poly_struct* y = values[node.second]->value;
            check_size(0, std::max(bits_of(x), bits_of(y)) + 1);
            if (node.kind == ExpressionKind::add)
                fmpq_poly_add(f, x, y);
            else
                fmpq_poly_sub(f, x, y);
            break;
        }
        case ExpressionKind::multiply:
            multiply(f, values[node.first]->value, values[node.second]->value);
            break;
        case ExpressionKind::divide: {
            const fmpq_poly_struct* y = values[node.second]->value;
            if (fmpq_poly_is_zero(y)) fail("a division by 0");
            if (!is_constant(y)) fail("a division by a polynomial in x");
            fmpq_poly_get_coeff_fmpq(c.value, y, 0);
            check_size(0, bits_of(values[node.first]->value) + bits_of(y));
            fmpq_poly_scalar_div_fmpq(f, values[node.first]->value, c.value);
            break;
        }
        case ExpressionKind::power:
            power(f, values[node.first]->value, values[node.second]->value);
            break;
        }
        values.push_back(std::move(out));
    }
    std::vector<Fraction> coefficients;
    if (values.empty()) return coefficients;
    const fmpq_poly_struct* f = values.back()->value;
    for (slong i = 0; i <= fmpq_poly_degree(f); ++i) {
        fmpq_poly_get_coeff_fmpq(c.value, f, i);
        Fraction coefficient;
        fmpz_get_mpz(coefficient.num.get_mpz_t(), fmpq_numref(c.value));
        fmpz_get_mpz(coefficient.den.get_mpz_t(), fmpq_denref(c.value));
        coefficients.push_back(std::move(coefficient));
    }
    return coefficients;
}

} // namespace contfrac
