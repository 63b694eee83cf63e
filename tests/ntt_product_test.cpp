// The products by number-theoretic transforms against GMP's mpn_mul, limb for limb: random
// operands balanced and not, coefficient counts on each side of the transform lengths, the
// carries of all-ones limbs at the largest coefficients the primes allow, powers of two, zero
// high limbs, squares, and the products of the engine on each side of the size where they
// change hands.  ctest runs it on the path this processor
// takes and again with CONTFRAC_NTT=portable.

#include "engine/integers/ntt_product.hpp"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"
#include "engine/integers/products.hpp"

namespace {

using contfrac::Integer;
using Limbs = std::vector<mp_limb_t>;

Limbs random_limbs(std::size_t n, std::mt19937_64& random) {
    Limbs v(n);
    for (mp_limb_t& x : v)
        x = random();
    return v;
}

// The first limb where two products differ, or -1.
long long first_difference(const Limbs& ours, const Limbs& gmp) {
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != gmp[i]) return static_cast<long long>(i);
    return -1;
}

// The first limb where ours and GMP's differ, or -1.
long long first_difference(const Limbs& a, const Limbs& b, bool square) {
    Limbs ours(a.size() + b.size()), gmp(a.size() + b.size());
    const mp_limb_t* b_limbs = square ? a.data() : b.data();
    contfrac::ntt_mul(ours.data(), a.data(), a.size(), b_limbs, b.size());
    if (a.size() >= b.size())
        mpn_mul(gmp.data(), a.data(), static_cast<mp_size_t>(a.size()), b_limbs,
                static_cast<mp_size_t>(b.size()));
    else
        mpn_mul(gmp.data(), b_limbs, static_cast<mp_size_t>(b.size()), a.data(),
                static_cast<mp_size_t>(a.size()));
    return first_difference(ours, gmp);
}

// The first of four odd words modulo which r and a b differ, or 0: a check of r = a b
// without GMP's product, which at tens of millions of limbs takes longer than ours.
mp_limb_t modulus_that_differs(const Limbs& a, const Limbs& b, const Limbs& r) {
    for (const mp_limb_t m :
         {0xffffffffffffffc5U, 0xfffffffb00000001U, 0x8000000000000001U, 0x123456789abcdef1U}) {
        __extension__ using Word128 = unsigned __int128;
        const auto residue = [&](const Limbs& v) {
            return mpn_mod_1(v.data(), static_cast<mp_size_t>(v.size()), m);
        };
        if (residue(r) != static_cast<mp_limb_t>(Word128{residue(a)} * residue(b) % m)) return m;
    }
    return 0;
}

struct Sizes {
    std::size_t a;
    std::size_t b;
};

TEST(NttProduct, PathFollowsTheEnvironment) {
    const char* forced = std::getenv("CONTFRAC_NTT");
    if (forced != nullptr && std::string_view(forced) == "portable") {
        EXPECT_EQ(contfrac::ntt_path(), contfrac::NttPath::portable);
    }
}

// Single limbs, lengths on both sides of the transform lengths 2^k and 3 2^(k-2) (from 48
// terms on), and large sizes balanced and not.
TEST(NttProduct, RandomOperands) {
    std::mt19937_64 random(24);
    const Sizes cases[] = {{1, 1},          {1, 2},
                           {2, 1},          {3, 5},
                           {8, 8},          {8, 9},
                           {9, 8},          {17, 1},
                           {24, 24},        {24, 25},
                           {32, 32},        {1536, 1537},
                           {100, 3},        {1000, 1000},
                           {1024, 1025},    {2048, 2048},
                           {4000, 97},      {12345, 6789},
                           {65536, 65536},  {100000, 100000},
                           {300000, 70000}, {1000000, 1000000},
                           {2000000, 13}};
    for (const Sizes s : cases) {
        const Limbs a = random_limbs(s.a, random), b = random_limbs(s.b, random);
        EXPECT_EQ(first_difference(a, b, false), -1) << s.a << " x " << s.b;
    }
}

// The product of an limbs by bn is a polynomial of an + bn - 1 coefficients while the limbs
// are whole (up to 2^21 limbs in the smaller operand on the vector path, far past memory on the
// portable one), computed modulo X^L - 1 or (X^2h - 1)(X^h - i) for the transform length L,
// 2^k (from 16) or 3 2^k = 3h (from 48): a coefficient count one past L wraps the top
// coefficient onto the lowest.  Each length L below is met by L - 1, L and L + 1 coefficients,
// the last taking `next`; balanced operands (a square when the count is odd), one short operand,
// a factor prepared for exactly that many limbs (whose transforms take the length of the largest
// product), and 2 x 2 matrices of such entries.  Random limbs, and all-ones ones whose top
// coefficient and carries are as large as they get.
TEST(NttProduct, CoefficientCountsOnEachSideOfATransformLength) {
    std::mt19937_64 random(31);
    struct Length {
        std::size_t length;
        std::size_t next;
        const char* where;
    };
    const Length lengths[] = {
        {16, 32, "(the shortest: no 3 2^k below 48)"},
        {32, 48, "(one more takes the first 3 2^k)"},
        {48, 64, "(the shortest of 3 2^k)"},
        {64, 96, ""},
        {96, 128, ""},
        {3072, 4096, ""},
        {4096, 6144, "(the largest transform done level by level)"},
        {6144, 8192, "(2h of 3h done level by level)"},
        {8192, 12288, "(a transform split in quarters)"},
        {12288, 16384, "(2h split in quarters, h level by level)"},
        {24576, 32768, "(both parts of 3h split)"},
    };
    const auto limbs = [&](std::size_t n, bool ones) {
        return ones ? Limbs(n, ~mp_limb_t{0}) : random_limbs(n, random);
    };
    for (const Length& l : lengths) {
        for (const std::size_t coefficients : {l.length - 1, l.length, l.length + 1}) {
            const std::size_t takes = coefficients > l.length ? l.next : l.length;
            const std::size_t half = (coefficients + 1) / 2;
            const Sizes shapes[] = {{half, coefficients + 1 - half}, {3, coefficients - 2}};
            for (const Sizes s : shapes) {
                for (const bool ones : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << s.a << " x " << s.b << " limbs, " << coefficients
                                 << " coefficients by the length " << l.length << " " << l.where
                                 << ", taking " << takes << (ones ? ", all ones" : ""));
                    const Limbs a = limbs(s.a, ones), b = limbs(s.b, ones);
                    EXPECT_EQ(first_difference(a, b, false), -1);
                    if (s.a == s.b) {
                        EXPECT_EQ(first_difference(a, a, true), -1) << "square";
                    }
                    Limbs gmp(s.a + s.b), ours(s.a + s.b);
                    mpn_mul(gmp.data(), b.data(), static_cast<mp_size_t>(s.b), a.data(),
                            static_cast<mp_size_t>(s.a));
                    const contfrac::NttPrepared prepared =
                        contfrac::ntt_prepare(b.data(), b.size(), s.a);
                    if (prepared.transforms) {
                        // The premise of the row: the prepared length is the one it meets.
                        EXPECT_EQ(prepared.length, takes) << "prepared";
                    }
                    contfrac::ntt_mul(ours.data(), a.data(), s.a, prepared);
                    EXPECT_EQ(first_difference(ours, gmp), -1) << "prepared";
                    if (coefficients > 20000) continue;
                    std::array<Integer, 4> x, ma, mb, expected;
                    for (std::size_t k = 0; k < 4; ++k) {
                        const Limbs u = limbs(s.a, ones), v = limbs(s.b, ones);
                        mpz_import(ma[k].get_mpz_t(), u.size(), -1, sizeof(mp_limb_t), 0, 0,
                                   u.data());
                        mpz_import(mb[k].get_mpz_t(), v.size(), -1, sizeof(mp_limb_t), 0, 0,
                                   v.data());
                    }
                    for (std::size_t i = 0; i < 2; ++i)
                        for (std::size_t j = 0; j < 2; ++j)
                            expected[2 * i + j] = ma[2 * i] * mb[j] + ma[2 * i + 1] * mb[2 + j];
                    contfrac::ntt_matrix_mul({&x[0], &x[1], &x[2], &x[3]},
                                             {&ma[0], &ma[1], &ma[2], &ma[3]},
                                             {&mb[0], &mb[1], &mb[2], &mb[3]});
                    for (std::size_t k = 0; k < 4; ++k)
                        EXPECT_TRUE(x[k] == expected[k]) << "matrix entry " << k;
                }
            }
        }
    }
}

// The same at the largest whole-limb products of the vector path, 2^21 limbs in the smaller
// operand: 2^22 - 1, 2^22 and 2^22 + 1 coefficients, the last on a length 3 2^21.  Past them
// the pieces have 63 bits: 2^21 + 1 limbs are 2130442 pieces, and 4095998, 4095999 and
// 4096000 limbs 4161014 to 4161016, so that 3 2^21 - 1, 3 2^21 and 3 2^21 + 1 coefficients
// meet the length 3 2^21 or go on to 2^23.  (Whole limbs on the portable path: the same
// products, on other lengths.)  Checked by residues: a wrapped coefficient shows in
// every one.
TEST(NttProduct, CoefficientCountsAtTheLargestWholeLimbs) {
    std::mt19937_64 random(32);
    const std::size_t m = std::size_t{1} << 21;
    const Sizes cases[] = {{m, m},           {m, m + 1},       {m, m + 2},
                           {m + 1, 4095998}, {m + 1, 4095999}, {m + 1, 4096000}};
    for (const Sizes s : cases) {
        const Limbs a = random_limbs(s.a, random), b = random_limbs(s.b, random);
        Limbs r(s.a + s.b);
        contfrac::ntt_mul(r.data(), a.data(), s.a, b.data(), s.b);
        EXPECT_EQ(modulus_that_differs(a, b, r), 0U) << s.a << " x " << s.b;
    }
}

// 10^7 limbs times 10^7, on the vector path alone (the portable one takes several times
// as long), checked modulo four odd words instead of against a product by GMP, which would
// take longer than ours: a wrong limb shows in every residue.
TEST(NttProduct, TwentyMillionLimbsByResidues) {
    if (contfrac::ntt_path() != contfrac::NttPath::vector) GTEST_SKIP() << "vector path only";
    std::mt19937_64 random(29);
    const std::size_t n = 10000000;
    const Limbs a = random_limbs(n, random), b = random_limbs(n, random);
    Limbs r(2 * n);
    contfrac::ntt_mul(r.data(), a.data(), n, b.data(), n);
    EXPECT_EQ(modulus_that_differs(a, b, r), 0U);
}

// Every limb 2^64 - 1: each coefficient of the product as large as it gets, carries at every
// place.  With 50-bit primes 2^21 limbs is the most whole limbs take; one more and the
// pieces are shorter.
TEST(NttProduct, AllOnes) {
    const Sizes cases[] = {{1, 1},
                           {5, 3},
                           {4096, 4096},
                           {1536, 1536},
                           {3 << 19, 3 << 19},
                           {1 << 21, 1 << 21},
                           {(1 << 21) + 1, (1 << 21) + 1}};
    for (const Sizes s : cases) {
        const Limbs a(s.a, ~mp_limb_t{0}), b(s.b, ~mp_limb_t{0});
        EXPECT_EQ(first_difference(a, b, false), -1) << s.a << " x " << s.b;
    }
}

// Powers of two, operands with zero limbs on top, and mostly zero limbs.
TEST(NttProduct, SparseOperands) {
    std::mt19937_64 random(25);
    for (const std::size_t n : {std::size_t{1}, std::size_t{64}, std::size_t{5000}}) {
        Limbs a(n, 0), b(n + 3, 0);
        a.back() = mp_limb_t{1} << 63;
        b[n / 2] = 1;
        EXPECT_EQ(first_difference(a, b, false), -1) << "2^k, " << n;
        Limbs c = random_limbs(n, random), d = random_limbs(n + 7, random);
        c.back() = 0;
        for (std::size_t i = n / 3; i < d.size(); ++i)
            d[i] = 0;
        EXPECT_EQ(first_difference(c, d, false), -1) << "zero high limbs, " << n;
    }
}

TEST(NttProduct, Squares) {
    std::mt19937_64 random(26);
    for (const std::size_t n : {1U, 7U, 1000U, 50000U, 400000U}) {
        const Limbs a = random_limbs(n, random);
        EXPECT_EQ(first_difference(a, a, true), -1) << n;
    }
    const Limbs ones(1 << 20, ~mp_limb_t{0});
    EXPECT_EQ(first_difference(ones, ones, true), -1);
}

// Products with a factor prepared once: random operands of several sizes, shorter than the
// prepared maximum (down to one limb), longer than it, and all-ones limbs at the largest
// whole-limb coefficients; each against mpn_mul, twice for each preparation.
TEST(NttProduct, PreparedOperands) {
    std::mt19937_64 random(30);
    struct Case {
        std::size_t a;
        std::size_t b;
        std::size_t max;
        bool ones;
    };
    const Case cases[] = {{1, 1, 1, false},
                          {1, 5000, 3000, false},
                          {2000, 2000, 2000, false},
                          {2999, 3000, 3000, false},
                          {1500, 2000, 6000, false},
                          {6001, 2000, 6000, false},
                          {70000, 35000, 70004, false},
                          {300000, 150000, 300000, false},
                          {4096, 4096, 4096, true},
                          {1 << 20, 1 << 20, 1 << 20, true},
                          {(1 << 20) - 3, 1 << 20, 1 << 20, true}};
    for (const Case& c : cases) {
        const Limbs b = c.ones ? Limbs(c.b, ~mp_limb_t{0}) : random_limbs(c.b, random);
        const contfrac::NttPrepared prepared = contfrac::ntt_prepare(b.data(), b.size(), c.max);
        for (int round = 0; round < 2; ++round) {
            const Limbs a = c.ones ? Limbs(c.a, ~mp_limb_t{0}) : random_limbs(c.a, random);
            Limbs ours(c.a + c.b), gmp(c.a + c.b);
            contfrac::ntt_mul(ours.data(), a.data(), a.size(), prepared);
            if (c.a >= c.b)
                mpn_mul(gmp.data(), a.data(), static_cast<mp_size_t>(c.a), b.data(),
                        static_cast<mp_size_t>(c.b));
            else
                mpn_mul(gmp.data(), b.data(), static_cast<mp_size_t>(c.b), a.data(),
                        static_cast<mp_size_t>(c.a));
            EXPECT_EQ(ours, gmp) << c.a << " x prepared " << c.b << " (for " << c.max << "), round "
                                 << round;
        }
    }
}

// 2 x 2 matrix products in transform space against GMP's eight products: entries of
// different sizes, zero entries, all-ones entries whose sums carry one limb further; each on
// this thread and with its transforms side by side on threads.
TEST(NttProduct, MatrixProducts) {
    std::mt19937_64 random(28);
    const auto integer = [&](std::size_t limbs, bool ones) {
        Integer v;
        const Limbs l = ones ? Limbs(limbs, ~mp_limb_t{0}) : random_limbs(limbs, random);
        mpz_import(v.get_mpz_t(), l.size(), -1, sizeof(mp_limb_t), 0, 0, l.data());
        return v;
    };
    struct Case {
        std::array<std::size_t, 4> a;
        std::array<std::size_t, 4> b;
        bool ones;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, {1, 1, 1, 1}, false},
        {{3, 2, 2, 1}, {5, 4, 4, 3}, false},
        {{1000, 999, 998, 997}, {1001, 1000, 1000, 999}, false},
        {{3000, 0, 2999, 1}, {0, 3000, 2, 2999}, false},
        {{4096, 4096, 4096, 4096}, {4096, 4096, 4096, 4096}, true},
        {{100000, 99990, 99990, 99980}, {70000, 69990, 69990, 69980}, false},
        {{1 << 20, 1 << 20, 1 << 20, 1 << 20}, {1 << 20, 1 << 20, 1 << 20, 1 << 20}, true}};
    for (const Case& c : cases) {
        std::array<Integer, 4> a, b, expected;
        for (std::size_t k = 0; k < 4; ++k) {
            a[k] = integer(c.a[k], c.ones);
            b[k] = integer(c.b[k], c.ones);
        }
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j)
                expected[2 * i + j] = a[2 * i] * b[j] + a[2 * i + 1] * b[2 + j];
        for (const bool side_by_side : {false, true}) {
            std::array<Integer, 4> x;
            contfrac::ntt_matrix_mul({&x[0], &x[1], &x[2], &x[3]}, {&a[0], &a[1], &a[2], &a[3]},
                                     {&b[0], &b[1], &b[2], &b[3]}, side_by_side);
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ(x[k], expected[k]) << "entry " << k << ", a[0] of " << c.a[0]
                                             << " limbs, side by side " << side_by_side;
        }
    }
}

// The engine's products on both sides of the size where they change hands, signs included.
TEST(NttProduct, EngineProductsAtTheThreshold) {
    std::mt19937_64 random(27);
    const auto integer = [&](std::size_t limbs, bool negative) {
        Integer v;
        const Limbs l = random_limbs(limbs, random);
        mpz_import(v.get_mpz_t(), l.size(), -1, sizeof(mp_limb_t), 0, 0, l.data());
        return negative ? Integer(-v) : v;
    };
    const std::size_t t = contfrac::ntt_limbs;
    for (const std::size_t n : {t - 1, t, t + 1}) {
        for (const std::size_t m : {t - 1, t, t + 1, 3 * t}) {
            const Integer a = integer(n, false), b = integer(m, true), c = integer(m, false),
                          d = integer(n, true);
            Integer expected, got;
            mpz_mul(expected.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
            contfrac::mul(got, a, b);
            EXPECT_EQ(got, expected) << n << " x " << m;
            mpz_addmul(expected.get_mpz_t(), c.get_mpz_t(), d.get_mpz_t());
            contfrac::dot(got, a, b, c, d);
            EXPECT_EQ(got, expected) << "dot " << n << " x " << m;
            mpz_mul(expected.get_mpz_t(), a.get_mpz_t(), a.get_mpz_t());
            contfrac::mul_or_square({&got, &a, &a});
            EXPECT_EQ(got, expected) << "square " << n;
        }
    }
}

} // namespace
