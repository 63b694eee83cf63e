// survey_yardstick A B [THREADS]: the bare recurrence a survey is measured against.  For every
// non-square n in A..B the walk a_k = (a0 + P_k) / Q_k, P_{k+1} = a_k Q_k - P_k,
// Q_{k+1} = (n - P_{k+1}^2) / Q_k on 64-bit words, to the centre of the period, where P or Q
// repeats; n by n on OpenMP threads with dynamic scheduling.  It prints the count of
// non-squares, the sum of the periods and the count of odd ones, which `contfrac survey A..B`
// also prints, and nothing of the regulator or of eligibility.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <omp.h>

namespace {

std::uint64_t root_of(std::uint64_t n) {
    // The double is within one of the root for n < 2^62; the loops make it exact.
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// The period of sqrt(n), n not a square.  P_k = P_{k+1} first at k = T/2 for T even, and
// Q_k = Q_{k+1} first at k = (T - 1)/2 for T odd.
std::uint64_t period_of(std::uint64_t n, std::uint64_t a0) {
    std::uint64_t p = 0; // P_0
    std::uint64_t q = 1; // Q_0
    for (std::uint64_t k = 0;; ++k) {
        const std::uint64_t a = (a0 + p) / q;
        const std::uint64_t p_next = a * q - p;
        const std::uint64_t q_next = (n - p_next * p_next) / q;
        if (p_next == p) return 2 * k;
        if (q_next == q) return 2 * k + 1;
        p = p_next;
        q = q_next;
    }
}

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
    if (argc < 3 || argc > 4 || !parse(argv[1], first) || !parse(argv[2], last) || first < 2 ||
        first > last || last >= std::uint64_t{1} << 62U ||
        (argc == 4 && (!parse(argv[3], threads) || threads == 0 || threads > 1024))) {
        std::fputs("usage: survey_yardstick A B [THREADS]  (2 <= A <= B < 2^62)\n", stderr);
        return 2;
    }
    if (threads != 0) omp_set_num_threads(static_cast<int>(threads));
    std::uint64_t radicands = 0;
    std::uint64_t period_sum = 0;
    std::uint64_t odd_periods = 0;
    const std::uint64_t count = last - first + 1;
#pragma omp parallel for schedule(dynamic, 1024) reduction(+ : radicands, period_sum, odd_periods)
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t n = first + i;
        const std::uint64_t a0 = root_of(n);
        if (a0 * a0 == n) continue;
        const std::uint64_t period = period_of(n, a0);
        ++radicands;
        period_sum += period;
        odd_periods += period % 2;
    }
    std::printf("radicands %llu period_sum %llu odd_periods %llu\n",
                static_cast<unsigned long long>(radicands),
                static_cast<unsigned long long>(period_sum),
                static_cast<unsigned long long>(odd_periods));
    return 0;
}
