// The engine's period loop beside a bare 64-bit loop that computes the same periods and writes
// the same bytes (the layout of `contfrac sqrt`), and the Pell solver on a table of n and on
// one long period.  After the run each pair is reported as the ratio of its times.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include <benchmark/benchmark.h>

#include "engine/pell/pell.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/pell/regulator.hpp"

namespace {

using contfrac::Integer;

// Text into a block that is handed on (and dropped) when full, as a buffered stream does.
struct Sink {
    char block[1 << 16];
    std::size_t used = 0;
    std::uint64_t bytes = 0;
};

void hand_on(Sink& s) {
    benchmark::DoNotOptimize(s.block);
    benchmark::ClobberMemory();
    s.bytes += s.used;
    s.used = 0;
}

inline void put(Sink& s, const char* text, std::size_t size) {
    if (s.used + size > sizeof s.block) hand_on(s);
    std::memcpy(s.block + s.used, text, size);
    s.used += size;
}

inline void put_number(Sink& s, std::uint64_t v) {
    if (s.used + 24 > sizeof s.block) hand_on(s);
    s.used = static_cast<std::size_t>(
        std::to_chars(s.block + s.used, s.block + sizeof s.block, v).ptr - s.block);
}

// "rac  n : root" and, for a non-square, ", ( a_1 ... a_T )  T=T".
inline void put_head(Sink& s, std::uint64_t n, std::uint64_t root) {
    put(s, "rac ", 4);
    if (n < 10) put(s, " ", 1);
    put_number(s, n);
    put(s, " : ", 3);
    put_number(s, root);
}

inline void put_tail(Sink& s, std::uint64_t period) {
    put(s, " )  T=", 6);
    put_number(s, period);
    put(s, "\n", 1);
}

std::uint64_t isqrt(std::uint64_t n) {
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

constexpr std::uint64_t first_n = 2;

void bare_periods(benchmark::State& state) {
    const auto last_n = static_cast<std::uint64_t>(state.range(0));
    Sink sink;
    for (auto _ : state) {
        for (std::uint64_t n = first_n; n <= last_n; ++n) {
            const std::uint64_t root = isqrt(n);
            put_head(sink, n, root);
            if (root * root == n) {
                put(sink, "\n", 1);
                continue;
            }
            put(sink, ", (", 3);
            std::uint64_t p = root, q = n - root * root, q_before = 1, period = 0, a = 0;
            do {
                a = (root + p) / q;
                put(sink, " ", 1);
                put_number(sink, a);
                ++period;
                const std::uint64_t p_next = a * q - p;
                const std::uint64_t q_next = q_before + a * (p - p_next);
                q_before = q;
                q = q_next;
                p = p_next;
            } while (a != 2 * root);
            put_tail(sink, period);
        }
        hand_on(sink);
    }
    state.counters["bytes"] =
        static_cast<double>(sink.bytes) / static_cast<double>(state.iterations());
}

void engine_periods(benchmark::State& state, contfrac::Words words) {
    const auto last_n = static_cast<std::uint64_t>(state.range(0));
    Sink sink;
    for (auto _ : state) {
        for (std::uint64_t n = first_n; n <= last_n; ++n) {
            const Integer big_n = n;
            put_head(sink, n, isqrt(n));
            put(sink, ", (", 3);
            const std::size_t mark = sink.used;
            const contfrac::QuadraticPeriod period = contfrac::for_each_period_term(
                big_n, std::max(words, contfrac::words_for(big_n)), [&sink](const auto& a) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::uint64_t>) {
                        put(sink, " ", 1);
                        put_number(sink, a);
                    }
                });
            if (period.period == 0) {
                sink.used = mark - 3; // a square: the head alone (never across a hand-on)
                put(sink, "\n", 1);
                continue;
            }
            put_tail(sink, period.period);
        }
        hand_on(sink);
    }
    state.counters["bytes"] =
        static_cast<double>(sink.bytes) / static_cast<double>(state.iterations());
}

void pell_table(benchmark::State& state) {
    const auto last_n = state.range(0);
    std::string text;
    for (auto _ : state) {
        std::uint64_t digits = 0;
        for (long n = 2; n <= last_n; ++n) {
            const contfrac::PellAnswer answer = contfrac::solve_pell(Integer(n));
            if (answer.period == 0) continue;
            text = answer.plus.x.get_str();
            digits += text.size();
            text = answer.plus.y.get_str();
            digits += text.size();
        }
        benchmark::DoNotOptimize(digits);
    }
}

void pell_one(benchmark::State& state, const char* n) {
    contfrac::Work work;
    work.threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        contfrac::PellAnswer answer = contfrac::solve_pell(Integer(n), work);
        benchmark::DoNotOptimize(answer);
    }
}

// The sizes alone (digit counts and R, from balls), set beside pell_one on one thread and
// beside the terms of the half period alone, which bound them from below.
void pell_size_one(benchmark::State& state, const char* n) {
    for (auto _ : state) {
        contfrac::PellSize size = contfrac::pell_size(Integer(n));
        benchmark::DoNotOptimize(size);
    }
}

void half_period_alone(benchmark::State& state, const char* n) {
    for (auto _ : state) {
        std::uint64_t sum = 0;
        const contfrac::HalfPeriod half =
            contfrac::for_each_half_period_term(Integer(n), [&sum](const auto& a) {
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::uint64_t>) sum += a;
            });
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(half.middle);
    }
}

} // namespace

BENCHMARK(bare_periods)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_periods, narrowest, contfrac::Words::w32)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engine_periods, w64, contfrac::Words::w64)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(pell_table)->Arg(100000)->Unit(benchmark::kMillisecond);
// One long period on 1, 4, 8 and 15 threads: 10000000001011 (half period 2.4 million terms)
// and 46257585588439 (12.8 million, x of 13.2 million digits).
BENCHMARK_CAPTURE(pell_one, 10000000001011, "10000000001011")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(pell_one, 46257585588439, "46257585588439")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(pell_size_one, 46257585588439, "46257585588439")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(half_period_alone, 46257585588439, "46257585588439")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
