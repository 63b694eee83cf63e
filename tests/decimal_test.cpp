#include "engine/integers/decimal.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"

namespace {

using contfrac::decimal_leaf_digits;
using contfrac::decimal_one_thread_limbs;
using contfrac::decimal_threshold_limbs;
using contfrac::Integer;

Integer power_of_ten(std::size_t e) {
    Integer r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, e);
    return r;
}

// The reference: GMP's own conversion.
std::string gmp_digits(const Integer& v) {
    // mpz_sizeinbase counts neither sign nor terminator, hence the 2 extra bytes, and in base 10
    // it may be one too large. The text is therefore cut at the first NUL: -1 gets at least 3
    // bytes and keeps 2.
    std::string s(mpz_sizeinbase(v.get_mpz_t(), 10) + 2, '\0');
    mpz_get_str(s.data(), 10, v.get_mpz_t());
    s.resize(s.find('\0'));
    return s;
}

std::string tree_digits(const Integer& v, unsigned threads) {
    std::string s(contfrac::decimal_room(v), '\0');
    // The buffer starts at decimal_room(v) bytes; the returned length cuts it, so no terminator is
    // looked for.
    s.resize(contfrac::write_decimal(s.data(), v, threads));
    return s;
}

// v < 10^width through the tree for that width, leading zeros kept.
std::string padded_digits(const Integer& v, std::size_t width, unsigned threads) {
    const contfrac::DecimalPowers powers = contfrac::decimal_powers(width);
    std::string s(width, '\0');
    contfrac::write_decimal_digits(s.data(), v, powers, threads);
    return s;
}

std::string padded(const std::string& digits, std::size_t width) {
    // The subtraction is unsigned, so digits must not be longer than width. Callers keep this by
    // passing 0 <= v < 10^width: "99" at width 5 becomes "00099".
    return std::string(width - digits.size(), '0') + digits;
}

// Widths on both sides of each depth of the tree: a node of w digits splits while
// w > leaf, so depth d begins just above leaf 2^(d-1).
std::vector<std::size_t> level_widths() {
    std::vector<std::size_t> widths = {1, 2, 18, 19, 20, 38, 39};
    // Seven sizes, from 1 to 64 leaves, with three widths each.
    for (std::size_t w = decimal_leaf_digits; w <= 64 * decimal_leaf_digits; w *= 2) {
        widths.push_back(w - 1);
        widths.push_back(w);
        widths.push_back(w + 1);
    }
    return widths;
}

TEST(Decimal, PowersOfTenAndTheirNeighboursAtEveryLevel) {
    // Runs of nines and of zeros are where a truncated fraction would carry wrongly.
    for (const std::size_t width : level_widths()) {
        // These exponents put the long carry at the top digit, around the middle and at the
        // bottom. Width 20 gives 19, 10, 11 and 1; width 1 keeps only k = 0.
        for (const std::size_t k : {width - 1, width / 2, width / 2 + 1, std::size_t{1}}) {
            if (k >= width) continue;
            const Integer p = power_of_ten(k);
            // p * 7 - 1 is a 6 followed by k nines, 6999 for k = 3. As k < width, it still fits
            // the width.
            for (const Integer& v : {Integer(p - 1), p, Integer(p + 1), Integer(p * 7 - 1)}) {
                SCOPED_TRACE("width " + std::to_string(width) + ", 10^" + std::to_string(k));
                EXPECT_EQ(padded_digits(v, width, 1), padded(gmp_digits(v), width));
            }
        }
        const Integer top = power_of_ten(width) - 1; // all nines: the largest the tree takes
        SCOPED_TRACE("width " + std::to_string(width) + ", 10^w - 1");
        EXPECT_EQ(padded_digits(top, width, 1), gmp_digits(top));
        EXPECT_EQ(padded_digits(Integer(0), width, 1), std::string(width, '0'));
    }
}

TEST(Decimal, RandomDigitsAtEveryLevelOnOneAndSeveralThreads) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(17);
    for (const std::size_t width : level_widths()) {
        for (int i = 0; i < 3; ++i) {
            // get_z_range draws from 0 to 10^width - 1, which keeps the tree's bound; a short draw
            // tests the leading zeros.
            const Integer v = random.get_z_range(power_of_ten(width));
            SCOPED_TRACE("width " + std::to_string(width) + ", draw " + std::to_string(i));
            const std::string expected = padded(gmp_digits(v), width);
            EXPECT_EQ(padded_digits(v, width, 1), expected);
            EXPECT_EQ(padded_digits(v, width, 5), expected);
        }
    }
}

// Odd widths whose levels split at two powers, 10^e and 10^(e + 1), where the transforms take
// the products: on one thread each such power is transformed once for the nodes of its level.
TEST(Decimal, UnevenWidthsWhereTheTransformsTakeTheSplits) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(19);
    for (const std::size_t width : {std::size_t{400003}, std::size_t{800001}}) {
        const Integer top = power_of_ten(width) - 1;
        for (const Integer& v : {Integer(random.get_z_range(power_of_ten(width))), top}) {
            SCOPED_TRACE("width " + std::to_string(width));
            const std::string expected = padded(gmp_digits(v), width);
            EXPECT_EQ(padded_digits(v, width, 1), expected);
            EXPECT_EQ(padded_digits(v, width, 3), expected);
        }
    }
}

TEST(Decimal, SameBytesAsGmpAroundTheThresholdAndPowersOfTwoLimbs) {
    // mpz_get_str below the threshold, the tree above; signs, zero and 2^k limbs +- 1.
    struct Row {
        std::string name;
        Integer v;
    };
    std::vector<Row> rows = {{"0", Integer(0)}, {"1", Integer(1)}, {"-1", Integer(-1)}};
    // 0.30103 is log10(2), so this turns the threshold's bits into digits: 100 limbs would give
    // 6400 bits and 1926 digits. A shift of 20 digits is about 66 bits, just over one limb, enough
    // to land on either side.
    const std::size_t threshold_digits = decimal_threshold_limbs * 64 * 30103 / 100000;
    for (const std::size_t k : {threshold_digits - 20, threshold_digits, threshold_digits + 20}) {
        const Integer p = power_of_ten(k);
        rows.push_back({"10^" + std::to_string(k) + " - 1", p - 1});
        rows.push_back({"10^" + std::to_string(k), p});
        rows.push_back({"-(10^" + std::to_string(k) + " + 1)", -(p + 1)});
    }
    gmp_randclass random(gmp_randinit_mt);
    random.seed(2);
    for (const std::size_t limbs :
         {decimal_threshold_limbs - 1, decimal_threshold_limbs, decimal_one_thread_limbs,
          std::size_t{2048}, std::size_t{8192}, std::size_t{65536}}) {
        for (const std::size_t n : {limbs - 1, limbs, limbs + 1}) {
            Integer v = random.get_z_bits(64 * n);
            mpz_setbit(v.get_mpz_t(), 64 * n - 1); // exactly n limbs
            rows.push_back({std::to_string(n) + " random limbs", v});
            Integer ones;
            // Bit 64n alone is 2^(64n); taking 1 away leaves n limbs with every bit set.
            mpz_setbit(ones.get_mpz_t(), 64 * n);
            ones -= 1;
            rows.push_back({"-(2^(64 " + std::to_string(n) + ") - 1)", -ones});
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string expected = gmp_digits(row.v);
        EXPECT_EQ(tree_digits(row.v, 1), expected);
        EXPECT_EQ(tree_digits(row.v, 2), expected);
        EXPECT_EQ(tree_digits(row.v, 5), expected);
    }
}

TEST(Decimal, TwoNumbersOfNearlyOneSizeShareTheirPowers) {
    // x and y of one Pell answer: a few digits apart, one table of powers.
    gmp_randclass random(gmp_randinit_mt);
    random.seed(5);
    // Long enough for the tree on one thread as well.
    const Integer x = random.get_z_bits(64 * decimal_one_thread_limbs + 1000);
    // The division takes about 20 bits, or six digits, off x. The 1000 spare bits in x keep y
    // above decimal_one_thread_limbs too.
    const Integer y = x / 1234567 + 1;
    const std::size_t half = contfrac::decimal_half_width(mpz_sizeinbase(x.get_mpz_t(), 10));
    EXPECT_EQ(contfrac::decimal_half_width(mpz_sizeinbase(y.get_mpz_t(), 10)), half);
    EXPECT_EQ(contfrac::shared_decimal_powers(half), contfrac::shared_decimal_powers(half));
    for (const unsigned threads : {1U, 3U}) {
        EXPECT_EQ(tree_digits(y, threads), gmp_digits(y));
        EXPECT_EQ(tree_digits(x, threads), gmp_digits(x));
    }
}

TEST(Decimal, TablesHoldExactPowersAndReciprocals) {
    // The reciprocal floor(2^shift / 10^w) by GMP's division below 4000 limbs and by Newton's
    // iteration above, one to several steps, each checked against GMP's division.
    for (const std::size_t width :
         {std::size_t{1000}, std::size_t{77000}, std::size_t{77300}, std::size_t{160001},
          std::size_t{640000}, std::size_t{1300000}}) {
        for (const unsigned threads : {1U, 2U}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(threads));
            const contfrac::DecimalPowers powers = contfrac::decimal_powers(width, threads);
            const Integer ten = power_of_ten(width);
            EXPECT_EQ(powers.whole, ten);
            Integer expected;
            mpz_setbit(expected.get_mpz_t(), powers.shift);
            mpz_fdiv_q(expected.get_mpz_t(), expected.get_mpz_t(), ten.get_mpz_t());
            EXPECT_EQ(powers.inverse, expected);
            EXPECT_GE(mpz_sizeinbase(expected.get_mpz_t(), 2),
                      mpz_sizeinbase(ten.get_mpz_t(), 2) + 64);
        }
    }
}

TEST(Decimal, PreparedTablesAreTheOnesWriteDecimalTakes) {
    // Prepared from the digit count alone, then taken again, not built anew, for the number.
    gmp_randclass random(gmp_randinit_mt);
    random.seed(9);
    for (const std::size_t limbs : {decimal_threshold_limbs + 10, decimal_one_thread_limbs + 10}) {
        const Integer v = random.get_z_bits(64 * limbs);
        const std::size_t digits = gmp_digits(v).size();
        for (const unsigned threads : {1U, 4U}) {
            SCOPED_TRACE(std::to_string(limbs) + " limbs, " + std::to_string(threads));
            const auto table = contfrac::prepare_decimal(digits, threads);
            const bool tree =
                limbs >= (threads < 2 ? decimal_one_thread_limbs : decimal_threshold_limbs);
            ASSERT_EQ(table != nullptr, tree);
            if (!tree) continue;
            const std::size_t half = contfrac::decimal_half_width(digits);
            const std::size_t width = threads < 2 ? 2 * half : half;
            EXPECT_EQ(table->width, width);
            EXPECT_EQ(contfrac::shared_decimal_powers(width), table);
            EXPECT_EQ(tree_digits(v, threads), gmp_digits(v));
        }
    }
    EXPECT_EQ(contfrac::prepare_decimal(0, 4), nullptr);
    EXPECT_EQ(contfrac::prepare_decimal(100, 4), nullptr);
}

TEST(Decimal, TwentyMillionDigits) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(20);
    // About 1.04 million limbs, some sixteen times the largest row above, with a minus sign in
    // front.
    const Integer v = -random.get_z_range(power_of_ten(20'000'000));
    EXPECT_EQ(tree_digits(v, 8), gmp_digits(v));
}

} // namespace
