#pragma once

// Decimal digits of big integers by a scaled remainder tree: v < 10^w is turned into the
// fraction f = (v + 1/2) / 10^w, and a node of w digits with f ~ (V + 1/2) / 10^w splits
// into its upper and lower halves by one product f 10^hi, with no division, taken modulo
// B^n - 1 since only its middle is read.  Above a few thousand limbs it is faster than
// mpz_get_str, whose bytes it writes.

#include <cstddef>
#include <memory>
#include <vector>

#include "integer.hpp"

namespace contfrac {

// Numbers below this many limbs go to mpz_get_str, faster there even on several threads.
inline constexpr std::size_t decimal_threshold_limbs = 8000;
// On one thread the tree wins from about here, its powers shared by x and y.
inline constexpr std::size_t decimal_one_thread_limbs = 64000;
// Nodes of the tree of at most this many digits are written by a word loop.
inline constexpr std::size_t decimal_leaf_digits = 1200;

// 10^exponent, and floor(B^(limbs + 4) / 10^exponent) from its top limbs, with B = 2^64
// and limbs those of the upper half's fraction: the small factor that recentres it.
struct DecimalPower {
    std::size_t exponent = 0;
    Integer power;
    Integer scaled_inverse;
};

// What converting numbers below 10^width takes, computed once and shared by several
// numbers: the power 10^hi of every split, 10^width itself, and
// inverse = floor(2^shift / 10^width).
struct DecimalPowers {
    std::size_t width = 0;
    std::vector<DecimalPower> powers; // by exponent
    Integer whole;
    Integer inverse;
    std::size_t shift = 0;
};

// The table for width digits; on threads >= 2 the inverse beside the powers.
DecimalPowers decimal_powers(std::size_t width, unsigned threads = 1);

// The powers for width digits, built once and kept for the next number of that width (the
// other of x and y).
std::shared_ptr<const DecimalPowers> shared_decimal_powers(std::size_t width, unsigned threads = 1);

// The width of the halves of a number of digits digits: about digits / 2, rounded up on a
// grain of 1/512 of it, so that x and y of one answer, a few digits apart, share one table.
std::size_t decimal_half_width(std::size_t digits);

// Writes 0 <= v < 10^powers.width at dst as exactly powers.width digits, leading zeros
// first, the halves of the top splits as tasks on up to threads threads.
void write_decimal_digits(char* dst, const Integer& v, const DecimalPowers& powers,
                          unsigned threads);

// Builds the table of powers that write_decimal(dst, v, threads) takes for a v of digits
// decimal digits, so that it is ready when v is; null where write_decimal takes none.
std::shared_ptr<const DecimalPowers> prepare_decimal(std::size_t digits, unsigned threads);

// Room write_decimal needs for v: mpz_sizeinbase(v, 10) + 2 and the leading zeros of the
// halves' grain.
std::size_t decimal_room(const Integer& v);

// Writes the bytes of mpz_get_str(dst, 10, v), without the NUL, and returns their count;
// dst has room for decimal_room(v) bytes.  Below the thresholds that is mpz_get_str itself.
// Above, the number is written on a width rounded up to the halves' grain, whose table of
// powers the other of x and y reuses: on one thread through the tree from its root; on
// several, |v| is split once at 10^h by a product with the halves' table's inverse, and the
// halves go through the tree as tasks of an arena of threads threads.
std::size_t write_decimal(char* dst, const Integer& v, unsigned threads);

} // namespace contfrac
