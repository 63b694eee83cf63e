#include "engine/integers/memory.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"
#include "engine/pell/pell.hpp"

namespace {

using contfrac::Integer;

std::uint64_t bits(const Integer& v) {
    return mpz_sizeinbase(v.get_mpz_t(), 2);
}

// The bound from the half period never exceeds the bytes of the solution the plain
// recurrence finds, and is not idle on the long periods.
TEST(Memory, BoundsThePellSolutionFromBelow) {
    for (unsigned long n = 2; n <= 3000; ++n) {
        SCOPED_TRACE(n);
        const contfrac::PellAnswer a = contfrac::solve_pell_reference(n);
        if (a.period == 0) continue;
        const std::uint64_t size = bits(a.plus.x) + bits(a.plus.y);
        const std::uint64_t bound = contfrac::pell_bytes_at_least(n, a.period / 2);
        EXPECT_LE(8 * bound, size);
        if (a.period >= 60) {
            EXPECT_GT(bound, 0U);
        }
    }
}

// The bound of the j-th solution from the first, against the powers multiplied out.
TEST(Memory, BoundsTheLaterSolutionsFromBelow) {
    for (unsigned long n = 2; n <= 200; ++n) {
        SCOPED_TRACE(n);
        const contfrac::PellAnswer a = contfrac::solve_pell_reference(n);
        if (a.period == 0) continue;
        contfrac::PellSolution s = a.plus;
        for (std::uint64_t j = 1; j <= 30; ++j) {
            const std::uint64_t size = bits(s.x) + bits(s.y);
            const std::uint64_t bound = contfrac::pell_power_bytes_at_least(n, a.plus.x, j);
            EXPECT_LE(8 * bound, size) << j;
            if (j == 30) {
                // Within the bytes' rounding and y's log2 sqrt(2n) of the truth: from the unit's
                // own size, not from bits(x_1) - 1 (2.5 times too small for n = 2).
                EXPECT_GE(8 * bound + 16 + bits(contfrac::Integer(2 * n)), size);
            }
            s = contfrac::next_pell_solution(a.plus, s, n);
        }
    }
}

// Every bound on the process is named, the least first: the physical memory and the
// available part of it always, RLIMIT_AS once set (here far above any use of the test's).
TEST(Memory, NamesTheBoundsOnTheProcess) {
    const auto find = [](const std::vector<contfrac::MemoryBound>& bounds, std::string_view name) {
        return std::find_if(bounds.begin(), bounds.end(),
                            [&](const contfrac::MemoryBound& b) { return b.source == name; });
    };
    const auto physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                          static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    // A terabyte past what is mapped already: AddressSanitizer maps terabytes of shadow, and a
    // limit below them would fail the next mapping.
    rlim_t mapped = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) mapped = std::stoull(line.substr(7)) * 1024;
    const rlim_t limit = mapped + (rlim_t{1} << 40);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit) GTEST_SKIP() << "a hard limit";
    rlimit set = saved;
    set.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &set), 0);
    const std::vector<contfrac::MemoryBound> bounds = contfrac::memory_bounds();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

    EXPECT_TRUE(std::is_sorted(bounds.begin(), bounds.end(),
                               [](const auto& a, const auto& b) { return a.bytes < b.bytes; }));
    const auto p = find(bounds, "physical memory");
    ASSERT_NE(p, bounds.end());
    EXPECT_EQ(p->bytes, physical);
    EXPECT_FALSE(p->address_space);
    const auto a = find(bounds, "available memory");
    ASSERT_NE(a, bounds.end());
    EXPECT_GT(a->bytes, 0u);
    EXPECT_LE(a->bytes, physical);
    const auto as = find(bounds, "RLIMIT_AS");
    ASSERT_NE(as, bounds.end());
    EXPECT_EQ(as->bytes, limit);
    EXPECT_TRUE(as->address_space);
    const std::vector<contfrac::MemoryBound> after = contfrac::memory_bounds();
    EXPECT_EQ(find(after, "RLIMIT_AS") == after.end(), saved.rlim_cur == RLIM_INFINITY);
}

} // namespace
