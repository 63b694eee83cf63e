#pragma once

// Products of big integers by number-theoretic transforms over three word-sized primes,
// joined by the Chinese remainder theorem.  Private to the engine.
//
// The limbs (or, past 2^21 limbs, pieces of a few bits less) are the coefficients of two
// polynomials whose product at 2^64 is the answer; their cyclic convolution of a power-of-two
// length is computed modulo each prime, and the three residues of each coefficient give it
// exactly, since it stays below the product of the primes.  On processors with AVX2 and FMA
// the primes have 50 bits and live in doubles, four to a vector; elsewhere they have 62 bits
// in plain 64-bit integers.  CONTFRAC_NTT=portable in the environment forces the latter.

#include <array>
#include <cstddef>
#include <memory>

#include <gmp.h>

#include "engine/integers/integer.hpp"

namespace contfrac {

enum class NttPath { portable, vector };

// From this many limbs in the smaller operand on, the transforms of the vector path multiply
// faster than GMP and FLINT (bench/ntt_bench).
inline constexpr std::size_t ntt_limbs = 2000;

// The path this process uses, decided once from the processor and the environment.
NttPath ntt_path();

// From this many limbs in the entries on, a 2 x 2 matrix product in transform space beats
// Winograd's seven products by GMP's (bench/ntt_bench).
inline constexpr std::size_t ntt_matrix_limbs = 320;

// Whether the engine's products whose smaller operand has this many limbs go to the transforms:
// on the vector path from ntt_limbs on; never on the portable path, slower than GMP's.
bool ntt_takes(std::size_t limbs);
// The same for matrix products whose entries have this many limbs.
bool ntt_takes_matrix(std::size_t limbs);

// r[0, an + bn) = a[0, an) b[0, bn), for any sizes from 1 limb; r overlaps neither operand.
// a == b with an == bn is a square: one forward transform.  No threshold: callers choose.
void ntt_mul(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b, std::size_t bn);

// The same on a given path (the vector path only where the processor has it).
void ntt_mul(NttPath path, mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b,
             std::size_t bn);

// Gives back the storage of prepared transforms.
struct NttStorageDelete {
    std::size_t bytes = 0;
    void operator()(double* p) const;
};

// A fixed factor b prepared for products with operands of up to max_limbs limbs: on the
// vector path its transforms modulo each prime, of the one length those products take, so
// that each costs the other operand's forward transforms, the pointwise products and the
// inverse ones (two thirds of the transforms of a product).  Elsewhere, or past the primes'
// lengths, no transforms: the products are ntt_mul's.  b is not copied and must outlive
// the record; once prepared it is only read, by any number of threads at once.
struct NttPrepared {
    NttPath path = NttPath::portable;
    const mp_limb_t* b = nullptr;
    std::size_t bn = 0;
    std::size_t max_limbs = 0;
    unsigned bits = 64;                                     // of the pieces
    std::size_t b_count = 0;                                // b's pieces
    std::size_t length = 0;                                 // of the transforms
    bool three_halves = false;                              // length 3 2^k
    std::unique_ptr<double[], NttStorageDelete> transforms; // 3 length values, prime by prime
};

// b[0, bn) prepared for products with operands of 1 to max_limbs limbs, bn >= 1.
NttPrepared ntt_prepare(const mp_limb_t* b, std::size_t bn, std::size_t max_limbs);
// The same on a given path (the vector path only where the processor has it).
NttPrepared ntt_prepare(NttPath path, const mp_limb_t* b, std::size_t bn, std::size_t max_limbs);

// r[0, an + b.bn) = a[0, an) b, 1 <= an; r overlaps neither operand.  Past b.max_limbs, an
// ordinary product.
void ntt_mul(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const NttPrepared& b);

// The 2 x 2 matrix product x = a b of nonnegative entries, row by row ([0] [1] / [2] [3]): on
// the vector path the eight operands transformed once, the sums of products taken pointwise
// and four inverse transforms, where eight products would take 24 transforms; elsewhere
// entry by entry.  x may not share an entry with a or b.  side_by_side: the transforms of each
// prime and the four entries' carries run side by side on oneTBB's threads (of the caller's
// arena), the eight forward transforms held at once.
void ntt_matrix_mul(const std::array<Integer*, 4>& x, const std::array<const Integer*, 4>& a,
                    const std::array<const Integer*, 4>& b, bool side_by_side = false);

} // namespace contfrac
