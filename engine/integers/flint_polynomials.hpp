/*
 * Ties the lifetime of FLINT polynomials and ball vectors to C++ scope. The raw handle stays
 * public so that it can be passed straight to the library's functions.
 */
#pragma once

// Owners of FLINT polynomials and of vectors of Arb balls, private to the engine: each clears
// what it holds on leaving scope.

#include <acb.h>
#include <arb.h>
#include <flint/fmpq_poly.h>
#include <flint/fmpz_poly.h>

#include "engine/integers/flint_values.hpp"

namespace contfrac {

// Copying is deleted because a memberwise copy would share the coefficient storage and clear it
// twice. That also leaves no implicit move, so pass these by reference.
struct IntegerPolynomial {
    fmpz_poly_t value;
    IntegerPolynomial() { fmpz_poly_init(value); }
    ~IntegerPolynomial() { fmpz_poly_clear(value); }
    IntegerPolynomial(const IntegerPolynomial&) = delete;
    IntegerPolynomial& operator=(const IntegerPolynomial&) = delete;
};

struct RationalPolynomial {
    fmpq_poly_t value;
    RationalPolynomial() { fmpq_poly_init(value); }
    ~RationalPolynomial() { fmpq_poly_clear(value); }
    RationalPolynomial(const RationalPolynomial&) = delete;
    RationalPolynomial& operator=(const RationalPolynomial&) = delete;
};

// The length is kept beside the pointer because _arb_vec_clear needs the count given to
// _arb_vec_init; changing either member would break the release.
struct RealBalls {
    arb_ptr data;
    slong size;
    explicit RealBalls(slong n) : data(_arb_vec_init(n)), size(n) {}
    ~RealBalls() { _arb_vec_clear(data, size); }
    RealBalls(const RealBalls&) = delete;
    RealBalls& operator=(const RealBalls&) = delete;
};

struct ComplexBalls {
    acb_ptr data;
    slong size;
    explicit ComplexBalls(slong n) : data(_acb_vec_init(n)), size(n) {}
    ~ComplexBalls() { _acb_vec_clear(data, size); }
    ComplexBalls(const ComplexBalls&) = delete;
    ComplexBalls& operator=(const ComplexBalls&) = delete;
};

} // namespace contfrac
