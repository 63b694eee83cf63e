// The core against an exact, integer-only continued fraction of sqrt(n), over the 32-bit range.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"
#include "programs/exercises.hpp"
#include "tests/capture.hpp"
#include "tests/exact.hpp"

namespace {

using contfrac::max_capacity;

// Kept in 64 bits so that candidates such as 46341^2 = 2147488281 can be compared with it before
// they are narrowed.
constexpr std::int64_t int_max = std::numeric_limits<std::int32_t>::max();

constexpr std::int32_t every_n_up_to = 100000;
constexpr std::int32_t sample_size = 100000;

using exact::isqrt;

// expand_sqrt and then extend_terms to index 999, at capacity 1000, against the reference.
testing::AssertionResult matches_reference(std::int32_t n) {
    const exact::Expansion r = exact::expansion(n, max_capacity);
    contfrac::SqrtExpansion e = contfrac::expand_sqrt(n, max_capacity);
    const auto full = static_cast<std::int64_t>(r.a.size());
    // The first period when it ends within the capacity, else the whole capacity.
    const std::int64_t first = full == 1 ? 1 : r.period != 0 ? r.period + 1 : full;
    // The first pass checks what expand_sqrt left, the second what extend_terms made of it. Root
    // and period must survive the extension, and where first equals full the count must not move.
    for (const std::int64_t expected_count : {first, full}) {
        if (e.root != r.a[0] || e.period != r.period || e.count != expected_count)
            return testing::AssertionFailure() << "n=" << n << ": root " << e.root << " period "
                                               << e.period << " count " << e.count;
        // The count was matched above, so k stays within the reference's terms.
        for (std::size_t k = 0; k < static_cast<std::size_t>(e.count); ++k)
            if (e.terms[k] != r.a[k] || e.p[k] != r.p[k] || e.q[k] != r.q[k])
                return testing::AssertionFailure() << "n=" << n << ": differs at k=" << k;
        contfrac::extend_terms(e, max_capacity - 1);
    }
    return testing::AssertionSuccess();
}

TEST(Differential, EveryRadicandUpTo100000) {
    for (std::int32_t n = 1; n <= every_n_up_to; ++n)
        ASSERT_TRUE(matches_reference(n));
}

TEST(Differential, PseudoRandomRadicandsUpTo2To31) {
    std::uint64_t state = 0x9e3779b97f4a7c15u; // splitmix64, a fixed sample
    for (std::int32_t i = 0; i < sample_size; ++i) {
        state += 0x9e3779b97f4a7c15u;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        z ^= z >> 31;
        // The remainder runs from 0 to int_max - 1, so n runs from 1 to int_max: never zero, and
        // the narrowing loses nothing.
        const auto n = static_cast<std::int32_t>(1 + z % static_cast<std::uint64_t>(int_max));
        ASSERT_TRUE(matches_reference(n));
    }
}

TEST(Differential, HardFamiliesNearTheTop) {
    // 46340^2 is the last square below 2^31, so m = 46341 is skipped whole. Around a square the
    // periods are very short: m^2 + 1 = [m; 2m], while m^2 + 2m is (m + 1)^2 - 1.
    for (std::int64_t m = 46000; m <= 46341; ++m)
        for (const std::int64_t n : {m * m - 1, m * m, m * m + 1, m * m + m, m * m + 2 * m}) {
            if (n > int_max) continue;
            ASSERT_TRUE(matches_reference(static_cast<std::int32_t>(n)));
        }
    ASSERT_TRUE(matches_reference(static_cast<std::int32_t>(int_max)));
}

// The convergents against their exact values modulo 2^32; the determinant
// h_i k_{i-1} - h_{i-1} k_i = (-1)^(i-1) holds modulo 2^32 as well.
TEST(Differential, ConvergentsEqualTheExactValuesModulo2To32) {
    for (std::int32_t n = 2; n <= every_n_up_to; n += 7) {
        contfrac::SqrtExpansion e = contfrac::expand_sqrt(n, max_capacity);
        contfrac::extend_terms(e, max_capacity - 1);
        const auto count = static_cast<std::size_t>(e.count);
        // The span only views the terms held by e, so e must stay alive and unchanged while it is
        // used.
        const std::span<const std::int32_t> terms(e.terms.data(), count);
        const contfrac::Convergents c =
            contfrac::compute_convergents(terms, e.count - 1, max_capacity);
        ASSERT_EQ(c.count, e.count);
        const exact::WrappedConvergents r = exact::convergents_modulo_2_32(terms);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(static_cast<std::uint32_t>(c.num[i]), r.h[i]) << "n=" << n << " i=" << i;
            ASSERT_EQ(static_cast<std::uint32_t>(c.den[i]), r.k[i]) << "n=" << n << " i=" << i;
            if (i > 0) {
                const auto hi = static_cast<std::uint32_t>(c.num[i]);
                const auto ki = static_cast<std::uint32_t>(c.den[i]);
                const auto hp = static_cast<std::uint32_t>(c.num[i - 1]);
                const auto kp = static_cast<std::uint32_t>(c.den[i - 1]);
                // 0xffffffff is -1 modulo 2^32. For sqrt(7) the convergents start 2/1, 3/1, 5/2: i
                // = 1 gives 3*1 - 2*1 = 1, and i = 2 gives 5*1 - 3*2 = -1.
                const std::uint32_t sign = i % 2 == 1 ? 1u : 0xffffffffu;
                ASSERT_EQ(static_cast<std::uint32_t>(hi * kp - hp * ki), sign)
                    << "n=" << n << " i=" << i;
            }
        }
    }
}

// Every pair that pell_table prints solves x^2 - n y^2 = 1, and a search over every smaller
// positive y finds no solution.
TEST(Differential, PellTablePrintsTheSmallestSolutions) {
    const std::string text =
        capture::text_of([](std::FILE* out) { contfrac::print_pell_table(out, 2, 99); });

    // The text is read in step with n, one line for each, so a missing or additional line shows up
    // as a wrong prefix.
    std::size_t line_start = 0;
    for (std::int64_t n = 2; n <= 99; ++n) {
        SCOPED_TRACE(n);
        const std::size_t line_end = text.find('\n', line_start);
        ASSERT_NE(line_end, std::string::npos);
        const std::string line = text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        const std::int64_t root = isqrt(n);
        if (root * root == n) {
            EXPECT_NE(line.find("pas de solution positive"), std::string::npos);
            continue;
        }
        char prefix[32];
        // %2d pads one-digit radicands, so the prefix also checks the column layout.
        std::snprintf(prefix, sizeof prefix, "  rac %2d :  ", static_cast<int>(n));
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        // Both start at 0, so a line without two numbers leaves y at 0 and fails the check below.
        std::int64_t x = 0, y = 0;
        std::istringstream(line.substr(std::strlen(prefix))) >> x >> y;
        ASSERT_GT(y, 0) << line;
        const auto ux = static_cast<std::uint64_t>(x), uy = static_cast<std::uint64_t>(y);
        const auto un = static_cast<std::uint64_t>(n);
        // The largest solution in this range is n = 61 with x = 1766319049, whose square is about
        // 3.1e18 and fits in 64 bits.
        ASSERT_EQ(ux * ux - un * uy * uy, 1u) << line;
        // x_y = floor(sqrt(n y^2 + 1)) grows by about sqrt(n) with each y.
        std::uint64_t s = 1;
        // s carries over from one t to the next, so no root is taken afresh; the two loops correct
        // the guess down or up. For n = 7, t = 1 has d = 8 and s goes 1, 3, 2; t = 2 has d = 29
        // and s goes 4, 5. Neither d is a square, and the loop stops before the printed y = 3,
        // where d = 64 = 8^2.
        for (std::uint64_t t = 1; t < uy; ++t) {
            const std::uint64_t d = un * t * t + 1;
            s += static_cast<std::uint64_t>(root);
            while (s * s > d)
                --s;
            while ((s + 1) * (s + 1) <= d)
                ++s;
            ASSERT_NE(s * s, d) << "a smaller solution: y=" << t;
        }
    }
}

} // namespace
