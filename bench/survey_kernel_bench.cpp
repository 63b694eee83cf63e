// survey_kernel_bench A B [THREADS [BLOCK]]: the survey's kernel over A..B in blocks of BLOCK n
// (65536 unless given) on OpenMP threads with dynamic scheduling, the periods, their parity,
// the regulators and the eligible counts all taken.  It prints the counts survey_yardstick
// prints, then the eligible ones, so that the two are timed side by side on the same work.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <omp.h>

#include "engine/survey/kernel.hpp"

namespace {

bool parse(const char* text, std::uint64_t& value) {
    const char* end = text + std::strlen(text);
    const std::from_chars_result r = std::from_chars(text, end, value);
    return r.ec == std::errc() && r.ptr == end && end != text;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t threads = 0;
    std::uint64_t block = 65536;
    if (argc < 3 || argc > 5 || !parse(argv[1], first) || !parse(argv[2], last) || first < 2 ||
        first > last || last >= contfrac::survey_limit ||
        (argc >= 4 && (!parse(argv[3], threads) || threads == 0 || threads > 1024)) ||
        (argc == 5 && (!parse(argv[4], block) || block == 0))) {
        std::fputs("usage: survey_kernel_bench A B [THREADS [BLOCK]]  (2 <= A <= B < 2^62)\n",
                   stderr);
        return 2;
    }
    if (threads != 0) omp_set_num_threads(static_cast<int>(threads));
    std::uint64_t radicands = 0;
    std::uint64_t period_sum = 0;
    std::uint64_t odd_periods = 0;
    std::uint64_t eligible = 0;
    std::uint64_t eligible_odd = 0;
    const std::uint64_t blocks = (last - first) / block + 1;
#pragma omp parallel for schedule(dynamic, 1)                                                     \
    reduction(+ : radicands, period_sum, odd_periods, eligible, eligible_odd)
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::uint64_t low = first + b * block;
        const std::uint64_t high = last - low < block ? last : low + block - 1;
        const contfrac::BlockTally tally = contfrac::walk_block(low, high);
        radicands += tally.radicands;
        period_sum += tally.period_sum;
        odd_periods += tally.odd_periods;
        eligible += tally.eligible;
        eligible_odd += tally.eligible_odd;
    }
    std::printf(
        "radicands %llu period_sum %llu odd_periods %llu eligible %llu eligible_odd %llu\n",
        static_cast<unsigned long long>(radicands), static_cast<unsigned long long>(period_sum),
        static_cast<unsigned long long>(odd_periods), static_cast<unsigned long long>(eligible),
        static_cast<unsigned long long>(eligible_odd));
    return 0;
}
