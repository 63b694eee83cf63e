// The products by number-theoretic transforms beside GMP's mpn_mul and FLINT's FFT (the
// product the engine used above 12 000 limbs before), in one run, CPU time, n limbs times n
// limbs, n limbs times n / 8 and n-limb squares; the ratios baseline / ours at the end (above
// 1: ours is faster).  ntt is the path this processor takes, portable the plain-integer one.
//   build/default/bench/ntt_bench [--benchmark_filter=...] [--benchmark_repetitions=3]

#include <cstddef>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <flint/fft.h>
#include <gmp.h>

#include "engine/integers/ntt_product.hpp"

namespace {

using Limbs = std::vector<mp_limb_t>;

Limbs random_limbs(std::size_t n, std::mt19937_64& random) {
    Limbs v(n);
    for (mp_limb_t& x : v)
        x = random();
    return v;
}

// The shape of a product: the second operand's length is n / divisor; 0 is a square.
enum class Shape { balanced, unbalanced, square };

struct Operands {
    Limbs a;
    Limbs b;
    Limbs r;
};

Operands operands(const benchmark::State& state, Shape shape) {
    std::mt19937_64 random(static_cast<std::uint64_t>(state.range(0)));
    const auto n = static_cast<std::size_t>(state.range(0));
    Operands o{random_limbs(n, random), {}, Limbs(2 * n)};
    if (shape == Shape::balanced)
        o.b = random_limbs(n, random);
    else if (shape == Shape::unbalanced)
        o.b = random_limbs(n / 8, random);
    return o;
}

const mp_limb_t* second(const Operands& o) {
    return o.b.empty() ? o.a.data() : o.b.data();
}

std::size_t second_size(const Operands& o) {
    return o.b.empty() ? o.a.size() : o.b.size();
}

template <Shape S>
void gmp(benchmark::State& state) {
    Operands o = operands(state, S);
    for (auto _ : state) {
        if (S == Shape::square)
            mpn_sqr(o.r.data(), o.a.data(), static_cast<mp_size_t>(o.a.size()));
        else
            mpn_mul(o.r.data(), o.a.data(), static_cast<mp_size_t>(o.a.size()), second(o),
                    static_cast<mp_size_t>(second_size(o)));
        benchmark::DoNotOptimize(o.r.data());
    }
}

template <Shape S>
void flint(benchmark::State& state) {
    Operands o = operands(state, S);
    for (auto _ : state) {
        flint_mpn_mul_fft_main(o.r.data(), o.a.data(), static_cast<mp_size_t>(o.a.size()),
                               second(o), static_cast<mp_size_t>(second_size(o)));
        benchmark::DoNotOptimize(o.r.data());
    }
}

template <Shape S, contfrac::NttPath P>
void ntt(benchmark::State& state) {
    Operands o = operands(state, S);
    for (auto _ : state) {
        contfrac::ntt_mul(P, o.r.data(), o.a.data(), o.a.size(), second(o), second_size(o));
        benchmark::DoNotOptimize(o.r.data());
    }
}

class CpuTimeReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const bool first = run.run_type == Run::RT_Iteration && seconds.count(name) == 0;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (first || median) seconds[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    using contfrac::NttPath;
    // Sizes where the transforms are full and, a few percent above, where they are half empty.
    const std::vector<long> sizes = {500,   1000,   1100,   2000,    2200,    4000,
                                     4400,  8000,   8400,   16000,   16500,   32000,
                                     33000, 100000, 140000, 1000000, 1100000, 10000000};
    struct Side {
        const char* name;
        void (*run)(benchmark::State&);
    };
    const std::vector<Side> sides = {
        {"gmp", gmp<Shape::balanced>},
        {"flint", flint<Shape::balanced>},
        {"ntt", ntt<Shape::balanced, NttPath::vector>},
        {"portable", ntt<Shape::balanced, NttPath::portable>},
        {"gmp_unbalanced", gmp<Shape::unbalanced>},
        {"flint_unbalanced", flint<Shape::unbalanced>},
        {"ntt_unbalanced", ntt<Shape::unbalanced, NttPath::vector>},
        {"gmp_square", gmp<Shape::square>},
        {"ntt_square", ntt<Shape::square, NttPath::vector>},
    };
    for (const Side& side : sides)
        for (const long size : sizes)
            benchmark::RegisterBenchmark(side.name, side.run)
                ->Arg(size)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const std::string& side, long size) {
        const auto found = reporter.seconds.find(side + "/" + std::to_string(size));
        return found == reporter.seconds.end() ? 0.0 : found->second;
    };
    const auto ratio = [&](const char* baseline, const char* ours, long size) {
        return time(ours, size) > 0 ? time(baseline, size) / time(ours, size) : 0.0;
    };
    std::printf("\n%10s %10s %10s %12s %10s %12s %12s %10s\n", "limbs", "gmp/ntt", "flint/ntt",
                "gmp/portable", "flint/port", "gmp/ntt n/8", "flint/ntt n/8", "sqr/ntt");
    for (const long size : sizes)
        std::printf("%10ld %10.2f %10.2f %12.2f %10.2f %12.2f %12.2f %10.2f\n", size,
                    ratio("gmp", "ntt", size), ratio("flint", "ntt", size),
                    ratio("gmp", "portable", size), ratio("flint", "portable", size),
                    ratio("gmp_unbalanced", "ntt_unbalanced", size),
                    ratio("flint_unbalanced", "ntt_unbalanced", size),
                    ratio("gmp_square", "ntt_square", size));
    benchmark::Shutdown();
    return 0;
}
