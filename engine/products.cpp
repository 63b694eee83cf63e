/*
 * Multiplies big integers and 2x2 matrices of them, choosing the method by operand size. A matrix
 * product goes by Winograd's seven products, by four sums of two products in turn, or by the same
 * four sums spread over threads. Each route reaches the single product, which uses GMP or, when
 * both operands are long, FLINT's FFT.
 */
#include "engine/products.hpp"

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include <flint/fft.h>

namespace contfrac {
namespace {

// From this many limbs on both sides FLINT's FFT multiplies faster than GMP's.
constexpr std::size_t fft_limbs = 12000;

} // namespace

void mul(Integer& x, const Integer& a, const Integer& b) {
    const mpz_srcptr u = a.get_mpz_t(), v = b.get_mpz_t();
    const std::size_t u_size = mpz_size(u), v_size = mpz_size(v);
    if (std::min(u_size, v_size) < fft_limbs) {
        mpz_mul(x.get_mpz_t(), u, v);
        return;
    }
    const std::size_t size = u_size + v_size;
    // The limbs of x are overwritten from here on, so on this path x may not be a or b.
    mp_limb_t* r = mpz_limbs_write(x.get_mpz_t(), static_cast<mp_size_t>(size));
    // FLINT's FFT takes the longer operand first.
    if (u_size >= v_size)
        flint_mpn_mul_fft_main(r, mpz_limbs_read(u), static_cast<mp_size_t>(u_size),
                               mpz_limbs_read(v), static_cast<mp_size_t>(v_size));
    else
        flint_mpn_mul_fft_main(r, mpz_limbs_read(v), static_cast<mp_size_t>(v_size),
                               mpz_limbs_read(u), static_cast<mp_size_t>(u_size));
    // 12000 by 12000 limbs give 24000 or 23999, so the top limb may be 0. The FFT sees magnitudes
    // only; the sign of the size passed on becomes the sign of x.
    const mp_size_t used = static_cast<mp_size_t>(r[size - 1] == 0 ? size - 1 : size);
    mpz_limbs_finish(x.get_mpz_t(), mpz_sgn(u) * mpz_sgn(v) < 0 ? -used : used);
}

void dot(Integer& x, const Integer& a, const Integer& b, const Integer& c, const Integer& d) {
    // The size of c d alone decides: a short one is added in place, without a temporary. x is
    // written before c and d are read, so it may be neither.
    if (std::min(mpz_size(c.get_mpz_t()), mpz_size(d.get_mpz_t())) < fft_limbs) {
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
    // Compares pointers, not values: GMP squares faster when both operands are the same object.
    if (m.a == m.b)
        mpz_mul(m.x->get_mpz_t(), m.a->get_mpz_t(), m.a->get_mpz_t());
    else
        mul(*m.x, *m.a, *m.b);
}

void multiply_in_turn(std::span<const Product> products) {
    for (const Product& m : products)
        mul(*m.x, *m.a, *m.b);
}

void multiply(TermMatrix& x, const TermMatrix& left, const TermMatrix& right, unsigned threads) {
    const auto entry = [&](int which) {
        switch (which) {
        case 0:
            dot(x.p, left.p, right.p, left.p_before, right.q);
            break;
        case 1:
            dot(x.p_before, left.p, right.p_before, left.p_before, right.q_before);
            break;
        case 2:
            dot(x.q, left.q, right.p, left.q_before, right.q);
            break;
        default:
            dot(x.q_before, left.q, right.p_before, left.q_before, right.q_before);
            break;
        }
    };
    const std::size_t limbs = std::min(mpz_size(left.p.get_mpz_t()), mpz_size(right.p.get_mpz_t()));
    if ((threads < 2 || limbs < threaded_limbs) && limbs >= winograd_limbs) {
        multiply_winograd(x, left, right, multiply_in_turn);
        return;
    }
    if (threads < 2 || limbs < threaded_limbs) {
        for (int which = 0; which < 4; ++which)
            entry(which);
        return;
    }
    // Four independent entries; with fewer than four threads some take two.
    const unsigned helpers = std::min(threads, 4U) - 1;
    std::vector<std::thread> running;
    running.reserve(helpers);
    for (unsigned t = 1; t <= helpers; ++t)
        running.emplace_back([&entry, t, helpers] {
            // With 3 threads there are 2 helpers and a stride of 3: the caller takes entries 0 and
            // 3, the helpers 1 and 2. Each entry writes its own member of x, so no lock is needed.
            for (auto which = static_cast<int>(t); which < 4;
                 which += static_cast<int>(helpers) + 1)
                entry(which);
        });
    for (int which = 0; which < 4; which += static_cast<int>(helpers) + 1)
        entry(which);
    for (std::thread& t : running)
        t.join();
}

} // namespace contfrac
