// libFuzzer target: the half-gcd against FLINT's fmpq_get_cfrac, and the terms it certifies for
// a ball against the common prefix of both ends' expansions.  The first byte picks the test and
// how many times the limbs are repeated (each copy moved by its index, so that the lengths
// where the half-gcd splits come from short inputs); the second where the limbs split between
// numerator and denominator; the third the ball's width; the rest are the limbs, 8
// bytes each, little-endian.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <flint/fmpq.h>
#include <flint/fmpz_vec.h>

#include "engine/integers/half_gcd.hpp"

namespace {

using contfrac::CfracTerms;
using contfrac::Integer;

Integer from_limbs(const std::vector<mp_limb_t>& limbs, std::size_t from, std::size_t to) {
    Integer x;
    if (to > from)
        mpz_import(x.get_mpz_t(), to - from, -1, sizeof(mp_limb_t), 0, 0, limbs.data() + from);
    return x;
}

// FLINT's quotients of a / b, a > b > 0.
std::vector<Integer> flint_terms(const Integer& a, const Integer& b) {
    fmpq_t x, rest;
    fmpq_init(x);
    fmpq_init(rest);
    fmpz_set_mpz(fmpq_numref(x), a.get_mpz_t());
    fmpz_set_mpz(fmpq_denref(x), b.get_mpz_t());
    fmpq_canonicalise(x);
    const slong bound = fmpq_cfrac_bound(x);
    fmpz* c = _fmpz_vec_init(bound);
    const slong n = fmpq_get_cfrac(c, rest, x, bound);
    std::vector<Integer> out(static_cast<std::size_t>(n));
    for (slong i = 0; i < n; ++i)
        fmpz_get_mpz(out[static_cast<std::size_t>(i)].get_mpz_t(), c + i);
    _fmpz_vec_clear(c, bound);
    fmpq_clear(x);
    fmpq_clear(rest);
    return out;
}

std::vector<Integer> terms_of(const CfracTerms& terms) {
    std::vector<Integer> out;
    std::size_t huge = 0;
    for (const mp_limb_t w : terms.words)
        out.push_back(w != 0 ? Integer(static_cast<unsigned long>(w)) : terms.huge[huge++]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 + 16) return 0;
    const std::uint8_t shape = data[0], split = data[1], width = data[2];
    data += 3;
    size -= 3;
    const std::size_t copies = std::size_t{1} << (shape / 2 % 8); // 1 to 128
    std::vector<mp_limb_t> limbs(size / 8 * copies);
    for (std::size_t c = 0, k = 0; c < copies; ++c)
        for (std::size_t i = 0; i + 8 <= size; i += 8, ++k) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i, 8);
            limbs[k] = word + c;
        }
    const std::size_t an = std::max<std::size_t>(1, limbs.size() * split / 256);
    Integer a = from_limbs(limbs, 0, an), b = from_limbs(limbs, an, limbs.size());
    if (a < b) a.swap(b);
    if (b == 0 || a == b) return 0;
    if (shape % 2 == 0) {
        const std::vector<Integer> expected = flint_terms(a, b);
        CfracTerms terms;
        contfrac::expand(a, b, terms);
        if (terms_of(terms) != expected || b != 0) std::abort();
        return 0;
    }
    // The ball [a / b, (a + w) / b], w from 1 to 8 2^527, against both ends' expansions.
    const Integer w = Integer(width % 8 + 1) << static_cast<mp_bitcnt_t>(width / 8 * 17);
    const Integer c = a + w;
    const std::vector<Integer> x = flint_terms(a, b), y = flint_terms(c, b);
    std::vector<Integer> expected;
    for (std::size_t i = 0; i + 1 < x.size() && i + 1 < y.size() && x[i] == y[i]; ++i)
        expected.push_back(x[i]);
    Integer yn = c, yd = b;
    CfracTerms terms;
    contfrac::ball_terms(a, b, yn, yd, expected.size() + 10, terms);
    if (terms_of(terms) != expected) std::abort();
    return 0;
}
