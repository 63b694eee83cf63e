// libFuzzer target: the products by number-theoretic transforms against GMP's mpn_mul, at
// every size from one limb (the engine takes them only from a threshold on).  The first byte
// picks the path, a square, and how many times the limbs are repeated (each copy moved by
// its index, so that medium sizes come from short inputs); the second where the limbs split
// between the operands; the rest are the limbs, 8 bytes each, little-endian.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gmp.h>

#include "engine/integers/ntt_product.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 + 8) return 0;
    const std::uint8_t shape = data[0], split = data[1];
    data += 2;
    size -= 2;
    const std::size_t copies = std::size_t{1} << (shape / 4 % 8); // 1 to 128
    std::vector<mp_limb_t> limbs(size / 8 * copies);
    for (std::size_t c = 0, k = 0; c < copies; ++c)
        for (std::size_t i = 0; i + 8 <= size; i += 8, ++k) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i, 8);
            limbs[k] = word + c;
        }
    const contfrac::NttPath path =
        shape % 2 == 0 ? contfrac::NttPath::portable : contfrac::NttPath::vector;
    const bool square = shape % 4 >= 2 || limbs.size() < 2;
    const std::size_t an =
        square ? limbs.size() : std::max<std::size_t>(1, limbs.size() * split / 256);
    const std::size_t bn = square ? an : limbs.size() - an;
    if (bn == 0) return 0;
    const mp_limb_t* a = limbs.data();
    const mp_limb_t* b = square ? a : a + an;
    std::vector<mp_limb_t> ours(an + bn), gmp(an + bn);
    contfrac::ntt_mul(path, ours.data(), a, an, b, bn);
    if (an >= bn)
        mpn_mul(gmp.data(), a, static_cast<mp_size_t>(an), b, static_cast<mp_size_t>(bn));
    else
        mpn_mul(gmp.data(), b, static_cast<mp_size_t>(bn), a, static_cast<mp_size_t>(an));
    if (ours != gmp) std::abort();
    return 0;
}
