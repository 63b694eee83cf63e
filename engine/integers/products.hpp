#pragma once

// Big products: GMP's below a size, FLINT's FFT above, our number-theoretic transforms
// (ntt_product.hpp) above a larger one, and sets of products that may be computed side by
// side.  Private to the engine.

#include <cstddef>
#include <span>

#include "engine/integers/integer.hpp"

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

// x = a b; a square by GMP's, which is faster than FLINT's FFT multiplication there, or by
// one forward transform.
void mul_or_square(const Product& m);

// Each product in turn.
void multiply_in_turn(std::span<const Product> products);

} // namespace contfrac
