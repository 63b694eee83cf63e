#pragma once

// Owners of FLINT and Arb values, private to the engine: each clears what it holds on leaving
// scope.

#include <arb.h>
#include <flint/fmpq.h>
#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>
#include <flint/fmpz_vec.h>

namespace contfrac {

// A large fmpz refers to storage held elsewhere, so copying the raw word would leave two owners of
// one number; use fmpz_set to copy the value.
struct FlintInteger {
    fmpz_t value;
    FlintInteger() { fmpz_init(value); }
    ~FlintInteger() { fmpz_clear(value); }
    FlintInteger(const FlintInteger&) = delete;
    FlintInteger& operator=(const FlintInteger&) = delete;
};

struct FlintRational {
    fmpq_t value;
    FlintRational() { fmpq_init(value); }
    ~FlintRational() { fmpq_clear(value); }
    FlintRational(const FlintRational&) = delete;
    FlintRational& operator=(const FlintRational&) = delete;
};

// The entries start at zero. Both members must keep their constructed values, since the destructor
// clears size entries from data.
struct FlintVector {
    fmpz* data;
    slong size;
    explicit FlintVector(slong n) : data(_fmpz_vec_init(n)), size(n) {}
    ~FlintVector() { _fmpz_vec_clear(data, size); }
    FlintVector(const FlintVector&) = delete;
    FlintVector& operator=(const FlintVector&) = delete;
};

struct FlintFactors {
    fmpz_factor_t value;
    FlintFactors() { fmpz_factor_init(value); }
    ~FlintFactors() { fmpz_factor_clear(value); }
    FlintFactors(const FlintFactors&) = delete;
    FlintFactors& operator=(const FlintFactors&) = delete;
};

// The leading underscore marks this type, like those of the next two owners, as one of FLINT's
// internal helpers, so check them when changing the library's release.
struct Ball {
    _fmpq_ball_t value;
    Ball() { _fmpq_ball_init(value); }
    ~Ball() { _fmpq_ball_clear(value); }
    Ball(const Ball&) = delete;
    Ball& operator=(const Ball&) = delete;
};

struct TermList {
    _fmpq_cfrac_list_t value;
    TermList() { _fmpq_cfrac_list_init(value); }
    ~TermList() { _fmpq_cfrac_list_clear(value); }
    TermList(const TermList&) = delete;
    TermList& operator=(const TermList&) = delete;
};

struct Matrix22 {
    _fmpz_mat22_t value;
    Matrix22() { _fmpz_mat22_init(value); }
    ~Matrix22() { _fmpz_mat22_clear(value); }
    Matrix22(const Matrix22&) = delete;
    Matrix22& operator=(const Matrix22&) = delete;
};

struct RealBall {
    arb_t value;
    RealBall() { arb_init(value); }
    ~RealBall() { arb_clear(value); }
    RealBall(const RealBall&) = delete;
    RealBall& operator=(const RealBall&) = delete;
};

// A bare floating-point number with no error radius, unlike arb_t: rounding errors have to be
// tracked by the code that uses it.
struct RealFloat {
    arf_t value;
    RealFloat() { arf_init(value); }
    ~RealFloat() { arf_clear(value); }
    RealFloat(const RealFloat&) = delete;
    RealFloat& operator=(const RealFloat&) = delete;
};

// FLINT keeps each thread's integers in blocks, and Arb its constants (ln 2, ln 10 at each
// precision) in caches, which only flint_cleanup frees: a thread that computes with them calls
// this, so that they go when it ends.
struct FlintThreadRelease {
    FlintThreadRelease() = default;
    FlintThreadRelease(const FlintThreadRelease&) = delete;
    FlintThreadRelease& operator=(const FlintThreadRelease&) = delete;
    ~FlintThreadRelease() { flint_cleanup(); }
};

inline void release_flint_at_thread_exit() {
    thread_local const FlintThreadRelease release;
    static_cast<void>(release);
}

} // namespace contfrac
