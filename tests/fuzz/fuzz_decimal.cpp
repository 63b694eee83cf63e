// libFuzzer target: the decimal conversion against mpz_get_str.  The first byte picks the
// shape of the number (raw limbs, or a power of ten moved by a few units, where runs of
// nines and zeros test the recentred fractions), the second the slack width and threads,
// the rest are its limbs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/integers/decimal.hpp"

namespace {

using contfrac::Integer;

std::string gmp_digits(const Integer& v) {
    std::string s(mpz_sizeinbase(v.get_mpz_t(), 10) + 2, '\0');
    mpz_get_str(s.data(), 10, v.get_mpz_t());
    s.resize(s.find('\0'));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t shape = data[0];
    const std::uint8_t knobs = data[1];
    data += 2;
    size -= 2;
    Integer v;
    mpz_import(v.get_mpz_t(), size, -1, 1, 0, 0, data);
    if (shape % 4 == 1) {
        // 10^k + d with k from the number's size and a small signed d.
        const std::size_t k = mpz_sizeinbase(v.get_mpz_t(), 10);
        Integer p;
        mpz_ui_pow_ui(p.get_mpz_t(), 10, k);
        v = p + (static_cast<long>(shape / 4) - 32);
    } else if (shape % 4 == 2) {
        // d 10^k - 1: a digit then a run of nines.
        Integer p;
        mpz_ui_pow_ui(p.get_mpz_t(), 10, mpz_sizeinbase(v.get_mpz_t(), 10));
        v = p * (shape / 4 + 1) - 1;
    }
    if (shape % 8 >= 4) v = -v;
    const std::string expected = gmp_digits(v);

    // The tree for a width of the digit count and some slack, leading zeros kept.
    const Integer magnitude = abs(v);
    const std::size_t width = mpz_sizeinbase(magnitude.get_mpz_t(), 10) + knobs % 8;
    const unsigned threads = 1 + knobs / 64;
    const contfrac::DecimalPowers powers = contfrac::decimal_powers(width);
    std::string padded(width, '\0');
    contfrac::write_decimal_digits(padded.data(), magnitude, powers, threads);
    const std::string digits = v < 0 ? expected.substr(1) : expected;
    if (padded != std::string(width - digits.size(), '0') + digits) std::abort();

    // The whole conversion, sign and all.
    std::string text(contfrac::decimal_room(v), '\0');
    text.resize(contfrac::write_decimal(text.data(), v, threads));
    if (text != expected) std::abort();
    return 0;
}
