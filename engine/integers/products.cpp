/*
 * Multiplies big integers, choosing the algorithm by the limb count of the smaller operand. Single
 * products, sums and sets all rely on mul, while dot and mul_or_square call GMP directly where
 * that saves a temporary or suits a square.
 */
#include "engine/integers/products.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <flint/fft.h>

#include "engine/integers/ntt_product.hpp"

namespace contfrac {
namespace {

// From this many limbs on both sides FLINT's FFT multiplies faster than GMP's.
constexpr std::size_t fft_limbs = 12000;

bool transformed(std::size_t limbs) {
    return ntt_takes(limbs);
}

} // namespace

void mul(Integer& x, const Integer& a, const Integer& b) {
    const mpz_srcptr u = a.get_mpz_t(), v = b.get_mpz_t();
    const std::size_t u_size = mpz_size(u), v_size = mpz_size(v);
    // Zero has no limbs, so it stays with GMP and the code below sees only nonzero operands.
    if (std::min(u_size, v_size) < fft_limbs && !transformed(std::min(u_size, v_size))) {
        mpz_mul(x.get_mpz_t(), u, v);
        return;
    }
    const std::size_t size = u_size + v_size;
    mp_limb_t* r = mpz_limbs_write(x.get_mpz_t(), static_cast<mp_size_t>(size));
    // Tested first: at 15000 limbs the vector path transforms, and only the portable path reaches
    // FLINT.
    if (transformed(std::min(u_size, v_size)))
        ntt_mul(r, mpz_limbs_read(u), u_size, mpz_limbs_read(v), v_size);
    // FLINT's FFT takes the longer operand first.
    else if (u_size >= v_size)
        flint_mpn_mul_fft_main(r, mpz_limbs_read(u), static_cast<mp_size_t>(u_size),
                               mpz_limbs_read(v), static_cast<mp_size_t>(v_size));
    else
        flint_mpn_mul_fft_main(r, mpz_limbs_read(v), static_cast<mp_size_t>(v_size),
                               mpz_limbs_read(u), static_cast<mp_size_t>(u_size));
    // Normalized operands of m and n limbs give m + n or m + n - 1 limbs, so one check suffices.
    const mp_size_t used = static_cast<mp_size_t>(r[size - 1] == 0 ? size - 1 : size);
    mpz_limbs_finish(x.get_mpz_t(), mpz_sgn(u) * mpz_sgn(v) < 0 ? -used : used);
}

// x must not be c or d either, being overwritten before they are read.
void dot(Integer& x, const Integer& a, const Integer& b, const Integer& c, const Integer& d) {
    const std::size_t smaller = std::min(mpz_size(c.get_mpz_t()), mpz_size(d.get_mpz_t()));
    if (smaller < fft_limbs && !transformed(smaller)) {
        mul(x, a, b);
        mpz_addmul(x.get_mpz_t(), c.get_mpz_t(), d.get_mpz_t());
        return;
    }
    Integer t;
    mul(x, a, b);
    mul(t, c, d);
    x += t;
}

void mul_or_square(const Product& m) {
    // Compares addresses, not values; a transformed square still reaches ntt_mul with equal
    // pointers.
    if (m.a == m.b && !transformed(mpz_size(m.a->get_mpz_t())))
        mpz_mul(m.x->get_mpz_t(), m.a->get_mpz_t(), m.a->get_mpz_t());
    else
        mul(*m.x, *m.a, *m.b);
}

void multiply_in_turn(std::span<const Product> products) {
    for (const Product& m : products)
        mul(*m.x, *m.a, *m.b);
}

} // namespace contfrac
