// Would Pell's equation go faster through the nearest-integer period of sqrt(N)?  Its period is
// shorter than the regular one (the nearest terms skip a regular 1 and its neighbour's tail),
// but the solve walks only half the regular period, to its centre.  Side by side: the engine's
// half-period walk, and bare 64-bit loops over half of each period, one division a step
// (Q_{k+1} = Q_{k-1} + a_k (P_k - P_{k+1}) in both).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>

#include "engine/expansions/kinds.hpp"
#include "engine/pell/quadratic.hpp"

namespace {

using contfrac::Integer;

// Radicands below 2^52 with long periods (about 10^5 to 10^7 terms).
constexpr std::int64_t radicands[] = {1000000000039, 10000000001011, 46257585588439};

struct Periods {
    std::uint64_t regular = 0;
    std::uint64_t nearest = 0;
};

Periods periods_of(std::int64_t n) {
    const contfrac::RegularTerms regular =
        contfrac::sqrt_regular_terms(Integer(static_cast<long>(n)));
    const contfrac::KindShape shape = contfrac::kind_shape(contfrac::Kind::nearest, regular);
    return {regular.period, shape.period.get_ui()};
}

std::int64_t isqrt(std::int64_t n) {
    return Integer(sqrt(Integer(static_cast<long>(n)))).get_si();
}

// floor(u / v) for v != 0.
std::int64_t floor_div(std::int64_t u, std::int64_t v) {
    const std::int64_t q = u / v;
    return (u % v != 0 && ((u < 0) != (v < 0))) ? q - 1 : q;
}

void regular_walk(benchmark::State& state) {
    const std::int64_t n = radicands[state.range(0)];
    const std::uint64_t steps = (periods_of(n).regular + 1) / 2;
    const std::int64_t r = isqrt(n);
    for (auto _ : state) {
        std::int64_t p = r;
        std::int64_t q = n - r * r;
        std::int64_t q_before = 1;
        std::int64_t sum = 0;
        for (std::uint64_t k = 0; k < steps; ++k) {
            const std::int64_t a = (r + p) / q;
            const std::int64_t p_next = a * q - p;
            const std::int64_t q_next = q_before + a * (p - p_next);
            sum += a;
            p = p_next;
            q_before = q;
            q = q_next;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["steps"] = static_cast<double>(steps);
}

// (P + sqrt N) / Q with Q of either sign; a = floor(x + 1/2) from s = floor(2 sqrt N).
void nearest_walk(benchmark::State& state) {
    const std::int64_t n = radicands[state.range(0)];
    const std::uint64_t steps = (periods_of(n).nearest + 1) / 2;
    const std::int64_t s = isqrt(4 * n);
    const std::int64_t r = isqrt(n);
    for (auto _ : state) {
        const std::int64_t a0 = (2 * r + 1 <= s) ? r + 1 : r;
        std::int64_t p = a0;
        std::int64_t q = n - a0 * a0; // x_1 = (a0 + sqrt N) / (N - a0^2), of either sign
        std::int64_t q_before = 1;
        std::int64_t sum = 0;
        for (std::uint64_t k = 0; k < steps; ++k) {
            const std::int64_t m = 2 * p + q;
            const std::int64_t a =
                q > 0 ? floor_div(m + s, 2 * q) : -(floor_div(m + s, -2 * q) + 1);
            const std::int64_t p_next = a * q - p;
            const std::int64_t q_next = q_before + a * (p - p_next);
            sum += a;
            p = p_next;
            q_before = q;
            q = q_next;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["steps"] = static_cast<double>(steps);
}

void engine_half_walk(benchmark::State& state) {
    const Integer n(static_cast<long>(radicands[state.range(0)]));
    for (auto _ : state) {
        std::uint64_t sum = 0;
        const contfrac::HalfPeriod half =
            contfrac::for_each_half_period_term(n, [&](const auto& a) {
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Integer>)
                    sum += a.get_ui();
                else
                    sum += static_cast<std::uint64_t>(a);
            });
        benchmark::DoNotOptimize(sum);
        state.counters["steps"] = static_cast<double>(half.middle);
    }
}

BENCHMARK(regular_walk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(nearest_walk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(engine_half_walk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
