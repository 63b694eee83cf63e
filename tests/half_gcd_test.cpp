// The half-gcd against FLINT's fmpq_get_cfrac, term for term: random fractions of 1 to 10^6
// limbs (few of the long ones), huge terms among ones, Fibonacci ratios (all ones), and the
// other expansion of a rational; the terms shared by a ball against the common prefix of both
// ends' expansions, on random balls and on balls whose ends straddle a rational.  ctest runs it
// on the path this processor takes and again with CONTFRAC_NTT=portable.

#include "engine/integers/half_gcd.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <flint/fmpq.h>
#include <flint/fmpz_vec.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/integer.hpp"

namespace {

using contfrac::CfracTerms;
using contfrac::Integer;
using Terms = std::vector<Integer>;

Terms terms_of(const CfracTerms& terms) {
    Terms out;
    std::size_t huge = 0;
    for (const mp_limb_t w : terms.words)
        out.push_back(w != 0 ? Integer(static_cast<unsigned long>(w)) : terms.huge[huge++]);
    return out;
}

// FLINT's quotients of a / b, a > b > 0.
Terms flint_terms(const Integer& a, const Integer& b) {
    fmpq_t x, rest;
    fmpq_init(x);
    fmpq_init(rest);
    fmpz_set_mpz(fmpq_numref(x), a.get_mpz_t());
    fmpz_set_mpz(fmpq_denref(x), b.get_mpz_t());
    fmpq_canonicalise(x);
    const slong bound = fmpq_cfrac_bound(x);
    fmpz* c = _fmpz_vec_init(bound);
    const slong n = fmpq_get_cfrac(c, rest, x, bound);
    Terms out(static_cast<std::size_t>(n));
    for (slong i = 0; i < n; ++i)
        fmpz_get_mpz(out[static_cast<std::size_t>(i)].get_mpz_t(), c + i);
    _fmpz_vec_clear(c, bound);
    fmpq_clear(x);
    fmpq_clear(rest);
    return out;
}

Terms ours(Integer a, Integer b) {
    CfracTerms terms;
    contfrac::expand(a, b, terms);
    return terms_of(terms);
}

// The first index where two lists differ, or their common length when one is a prefix.
std::size_t first_difference(const Terms& x, const Terms& y) {
    std::size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i])
        ++i;
    return i;
}

// Where our quotients of a / b first differ from FLINT's (their common length when they do
// not), and both lengths, compared in place: 10^6 limbs have 3.7 10^7 terms.
void expect_flint(const Integer& a, const Integer& b, const std::string& what) {
    fmpq_t x, rest;
    fmpq_init(x);
    fmpq_init(rest);
    fmpz_set_mpz(fmpq_numref(x), a.get_mpz_t());
    fmpz_set_mpz(fmpq_denref(x), b.get_mpz_t());
    fmpq_canonicalise(x);
    const slong bound = fmpq_cfrac_bound(x);
    fmpz* c = _fmpz_vec_init(bound);
    const auto n = static_cast<std::size_t>(fmpq_get_cfrac(c, rest, x, bound));
    CfracTerms terms;
    Integer u = a, v = b;
    contfrac::expand(u, v, terms);
    std::size_t same = 0, huge = 0;
    Integer t;
    for (; same < n && same < terms.words.size(); ++same) {
        const mp_limb_t w = terms.words[same];
        if (w != 0 && !fmpz_equal_ui(c + same, w)) break;
        if (w == 0) {
            fmpz_get_mpz(t.get_mpz_t(), c + same);
            if (t != terms.huge[huge++]) break;
        }
    }
    EXPECT_EQ(terms.words.size(), n) << what;
    EXPECT_EQ(same, n) << what;
    _fmpz_vec_clear(c, bound);
    fmpq_clear(x);
    fmpq_clear(rest);
}

Integer random_bits(std::size_t bits, gmp_randclass& random) {
    Integer x = random.get_z_bits(static_cast<mp_bitcnt_t>(bits));
    mpz_setbit(x.get_mpz_t(), static_cast<mp_bitcnt_t>(bits - 1));
    return x;
}

// The value of [q_0; q_1, ..., q_n] as the pair (num, den).
std::pair<Integer, Integer> value_of(const Terms& q) {
    Integer h = 1, k = 0;
    for (auto it = q.rbegin(); it != q.rend(); ++it) {
        // [q; x] = q + 1 / x: (h, k) -> (q h + k, h) from the back.
        Integer t = *it * h + k;
        k = h;
        h = t;
    }
    return {h, k};
}

TEST(HalfGcd, RandomFractionsMatchFlint) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(36);
    // Limbs in the numerator, and how many fractions of it: across Lehmer's bottom, the first
    // splits, the transforms' sizes and 10^6 limbs once.
    const std::vector<std::pair<std::size_t, int>> sizes = {
        {1, 200},  {2, 200}, {3, 100},  {8, 50},    {39, 20},   {41, 20},
        {100, 10}, {400, 5}, {2100, 3}, {20000, 1}, {100000, 1}};
    for (const auto& [size, count] : sizes)
        for (int i = 0; i < count; ++i) {
            const Integer a = random_bits(64 * size, random);
            // Denominators shorter by 0 to 70 bits, so that a / b starts with any term.
            const std::size_t shorter =
                std::min<std::size_t>(static_cast<std::size_t>(i % 71), 64 * size - 1);
            Integer b = random.get_z_bits(static_cast<mp_bitcnt_t>(64 * size - shorter));
            if (b == 0) b = 1;
            if (b >= a) b = a - 1;
            expect_flint(a, b, std::to_string(size) + " limbs, fraction " + std::to_string(i));
        }
}

// On one thread the products run in turn, on several side by side from a few dozen limbs (the
// four products of a matrix below the transforms, every transform above): the same terms,
// whatever cores the machine has.
TEST(HalfGcd, OneAndSeveralThreadsMatchFlint) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(4);
    for (const std::size_t size :
         {std::size_t{100}, std::size_t{400}, std::size_t{2100}, std::size_t{20000}}) {
        const Integer a = random_bits(64 * size, random), b = random_bits(64 * size - 3, random);
        for (const int threads : {1, 4})
            tbb::task_arena(threads).execute([&] {
                expect_flint(a, b,
                             std::to_string(size) + " limbs on " + std::to_string(threads) +
                                 " threads");
            });
    }
}

// 10^6 limbs, the transforms' longest products at the top: a test of its own, to run beside
// the others.
TEST(HalfGcd, MillionLimbFractionMatchesFlint) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(1000000);
    constexpr std::size_t bits = std::size_t{64} * 1000000;
    const Integer a = random_bits(bits, random), b = random_bits(bits - 5, random);
    expect_flint(a, b, "10^6 limbs");
}

TEST(HalfGcd, HugeTermsAmongOnes) {
    // Terms 10^1000 at places that fall on either side of the splits, between runs of ones.
    const Integer huge = [] {
        Integer h;
        mpz_ui_pow_ui(h.get_mpz_t(), 10, 1000);
        return h;
    }();
    std::mt19937_64 random(1000);
    for (const std::size_t length : {3u, 40u, 400u, 5000u, 40000u}) {
        Terms q(length, Integer(1));
        q.back() = 2;
        for (std::size_t i = 0; i < length; i += 1 + random() % (length / 3 + 1))
            q[i] = huge + static_cast<unsigned long>(i);
        const auto [a, b] = value_of(q);
        const Terms got = ours(a, b);
        EXPECT_EQ(got.size(), q.size()) << length;
        EXPECT_EQ(first_difference(got, q), q.size()) << length;
        expect_flint(a, b, "huge terms among " + std::to_string(length));
    }
}

TEST(HalfGcd, CommonFactorsChangeNoTerm) {
    // (p g) / (q g) ends where p / q does, with the remainder g: the leading bits, near p / q on
    // either side, go on as [..., c, 1, huge, ...] or [..., c + 1, huge, ...] while the whole
    // numbers end at [..., c + 1] with a remainder 0 after the terms [..., c, 1].
    gmp_randclass random(gmp_randinit_mt);
    random.seed(40);
    for (const std::size_t g_bits : {64u * 45, 64u * 500, 64u * 5000})
        for (int i = 0; i < 20; ++i) {
            const Integer g = random_bits(g_bits, random);
            const Integer p = random_bits(1 + static_cast<std::size_t>(i) * 7, random) + 2;
            const Integer q = random.get_z_range(p - 1) + 1;
            expect_flint(p * g, q * g,
                         std::to_string(g_bits) + " bits, " + p.get_str() + " / " + q.get_str());
        }
}

TEST(HalfGcd, FibonacciRatiosAreAllOnes) {
    for (const unsigned long n : {3UL, 90UL, 93UL, 1000UL, 6000UL, 100000UL, 400000UL}) {
        Integer a, b;
        mpz_fib2_ui(a.get_mpz_t(), b.get_mpz_t(), n);
        // F_n / F_{n-1} = [1; 1, ..., 1, 2], n - 2 terms.
        const Terms got = ours(a, b);
        ASSERT_EQ(got.size(), n - 2) << n;
        std::size_t ones = 0;
        while (ones < got.size() && got[ones] == 1)
            ++ones;
        EXPECT_EQ(ones, n - 3) << n;
        EXPECT_EQ(got.back(), 2) << n;
    }
}

// The terms shared by [x, y] from both ends' full expansions: the common prefix, less a term
// that ends either one.
Terms two_end_terms(const Integer& xn, const Integer& xd, const Integer& yn, const Integer& yd) {
    const Terms x = flint_terms(xn, xd), y = flint_terms(yn, yd);
    Terms common;
    for (std::size_t i = 0; i + 1 < x.size() && i + 1 < y.size() && x[i] == y[i]; ++i)
        common.push_back(x[i]);
    return common;
}

Terms ball(Integer xn, Integer xd, Integer yn, Integer yd, std::size_t limit = 1u << 30) {
    CfracTerms terms;
    contfrac::ball_terms(xn, xd, yn, yd, limit, terms);
    return terms_of(terms);
}

void expect_two_ends(const Integer& xn, const Integer& xd, const Integer& yn, const Integer& yd,
                     const std::string& what) {
    const Terms expected = two_end_terms(xn, xd, yn, yd);
    for (const bool swapped : {false, true}) {
        const Terms got = swapped ? ball(yn, yd, xn, xd) : ball(xn, xd, yn, yd);
        EXPECT_EQ(got.size(), expected.size()) << what << (swapped ? ", swapped" : "");
        EXPECT_EQ(first_difference(got, expected), expected.size()) << what;
    }
}

TEST(HalfGcd, BallTermsAreTheTwoEndsCommonPrefix) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(37);
    // Ends over one power of two, as Arb's balls are, and over unrelated denominators; widths
    // from one unit in the last place to half the length.
    for (const std::size_t bits : {70u, 300u, 3000u, 30000u, 300000u}) {
        for (int i = 0; i < 6; ++i) {
            const Integer den = Integer(1) << static_cast<mp_bitcnt_t>(bits);
            Integer xn = random_bits(bits + 2, random);
            if (xn <= den) xn += den;
            const std::size_t width_bits = i == 0 ? 1 : bits * static_cast<std::size_t>(i) / 12;
            const Integer yn = xn + random.get_z_bits(static_cast<mp_bitcnt_t>(width_bits)) + 1;
            expect_two_ends(xn, den, yn, den,
                            std::to_string(bits) + " bits, " + std::to_string(width_bits) +
                                " wide");
            Integer xd = random_bits(bits, random), yd = random_bits(bits, random);
            expect_two_ends(random_bits(bits + 3, random), xd, random_bits(bits + 3, random), yd,
                            std::to_string(bits) + " bits, two denominators");
        }
    }
}

TEST(HalfGcd, NarrowSmallBalls) {
    // Ends that are integers or short fractions, where one term at a time is taken from both:
    // 2 = [2] and 5/2 = [2; 2] share no term, 7/3 = [2; 3] and 5/2 share 2.
    const std::vector<std::array<long, 4>> balls = {
        {2, 1, 5, 2}, {5, 2, 3, 1},    {7, 3, 5, 2},  {2, 1, 2, 1},
        {3, 2, 5, 3}, {13, 8, 21, 13}, {7, 2, 15, 4}, {1000001, 1000000, 1000002, 1000001}};
    for (const auto& [xn, xd, yn, yd] : balls)
        expect_two_ends(Integer(xn), Integer(xd), Integer(yn), Integer(yd),
                        std::to_string(xn) + "/" + std::to_string(xd) + ", " + std::to_string(yn) +
                            "/" + std::to_string(yd));
}

TEST(HalfGcd, BallsStraddlingARational) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(38);
    // A rational p / q = [..., a] inside the ball, on its end, or just beside it: every term up
    // to the one before a is shared at most, since the ball holds numbers going on as
    // [..., a, ...] and as [..., a - 1, 1, ...].
    for (const std::size_t bits : {64u, 200u, 3000u, 40000u}) {
        const Integer p = random_bits(bits + 1, random);
        Integer q = random_bits(bits, random);
        if (q >= p) q = p - 1;
        const std::size_t scale = 2 * bits + 100;
        const Integer den = q << static_cast<mp_bitcnt_t>(scale);
        const Integer at = p << static_cast<mp_bitcnt_t>(scale);
        for (const long long left : {-1LL, 0LL, 1LL})
            for (const long long right : {0LL, 1LL, 2LL}) {
                const Integer xn = at + Integer(std::to_string(left)),
                              yn = at + Integer(std::to_string(right));
                if (xn > yn) continue;
                expect_two_ends(xn, den, yn, den,
                                std::to_string(bits) + " bits, [" + std::to_string(left) + ", " +
                                    std::to_string(right) + "]");
            }
        // The rational itself as both ends: its expansion less its last term.
        const Terms all = flint_terms(p, q);
        const Terms got = ball(p, q, p, q);
        EXPECT_EQ(got.size() + 1, all.size()) << bits;
    }
}

TEST(HalfGcd, BallTermsStopAtTheLimit) {
    gmp_randclass random(gmp_randinit_mt);
    random.seed(39);
    const Integer den = Integer(1) << 20000;
    const Integer xn = den + random_bits(19999, random), yn = xn + 1;
    const Terms all = two_end_terms(xn, den, yn, den);
    const Terms some = ball(xn, den, yn, den, 100);
    ASSERT_GE(some.size(), 100u);
    EXPECT_EQ(first_difference(some, all), some.size());
}

} // namespace
