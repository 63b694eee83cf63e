// The engine's decimal conversion beside GMP's mpz_get_str, at the sizes of the long Pell
// answers (10^6, 2.5 10^6 and 1.3 10^7 digits), in one run, wall-clock time, each pair
// reported at the end as the ratio baseline / engine (above 1: the engine is faster).
//   tree      the conversion with its powers of ten prepared (shared by x and y)
//   whole     the powers computed inside the timing too
//   cores     the command's path on every core: one split by the halves' table's inverse,
//             then the halves through the tree, the table kept from run to run
//   pair      x and y of one answer on one thread, y a few digits shorter, as the command
//             writes them: one table of powers built for both, inside the timing; set beside
//             gmp_pair, mpz_get_str on the same two

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/integers/decimal.hpp"

namespace {

using contfrac::Integer;

// A number of about digits digits with no pattern a conversion could use: 7^k.
Integer number(std::size_t digits) {
    Integer v;
    mpz_ui_pow_ui(v.get_mpz_t(), 7,
                  static_cast<unsigned long>(static_cast<double>(digits) / 0.84509804));
    return v;
}

unsigned cores() {
    return std::max(1U, std::thread::hardware_concurrency());
}

void gmp(benchmark::State& state) {
    const Integer v = number(static_cast<std::size_t>(state.range(0)));
    std::vector<char> text(mpz_sizeinbase(v.get_mpz_t(), 10) + 2);
    for (auto _ : state) {
        mpz_get_str(text.data(), 10, v.get_mpz_t());
        benchmark::DoNotOptimize(text.data());
    }
}

void tree(benchmark::State& state, unsigned threads) {
    const Integer v = number(static_cast<std::size_t>(state.range(0)));
    const contfrac::DecimalPowers powers =
        contfrac::decimal_powers(mpz_sizeinbase(v.get_mpz_t(), 10));
    std::vector<char> text(powers.width);
    for (auto _ : state) {
        contfrac::write_decimal_digits(text.data(), v, powers, threads);
        benchmark::DoNotOptimize(text.data());
    }
}

void tree_one(benchmark::State& state) {
    tree(state, 1);
}

void cores_whole(benchmark::State& state) {
    const Integer v = number(static_cast<std::size_t>(state.range(0)));
    std::vector<char> text(contfrac::decimal_room(v));
    for (auto _ : state) {
        state.PauseTiming();
        // Two other widths push the kept tables out: each run builds its own.
        contfrac::shared_decimal_powers(1);
        contfrac::shared_decimal_powers(2);
        state.ResumeTiming();
        benchmark::DoNotOptimize(contfrac::write_decimal(text.data(), v, cores()));
    }
}

// y of a Pell answer is x / sqrt(N): with N near 10^13, 6 or 7 digits shorter.
Integer partner(const Integer& x) {
    return x / 3162277;
}

void gmp_pair(benchmark::State& state) {
    const Integer x = number(static_cast<std::size_t>(state.range(0)));
    const Integer y = partner(x);
    std::vector<char> text(mpz_sizeinbase(x.get_mpz_t(), 10) + 2);
    for (auto _ : state) {
        mpz_get_str(text.data(), 10, x.get_mpz_t());
        mpz_get_str(text.data(), 10, y.get_mpz_t());
        benchmark::DoNotOptimize(text.data());
    }
}

void pair(benchmark::State& state) {
    const Integer x = number(static_cast<std::size_t>(state.range(0)));
    const Integer y = partner(x);
    std::vector<char> text(contfrac::decimal_room(x));
    for (auto _ : state) {
        state.PauseTiming();
        contfrac::shared_decimal_powers(1);
        contfrac::shared_decimal_powers(2);
        state.ResumeTiming();
        benchmark::DoNotOptimize(contfrac::write_decimal(text.data(), x, 1));
        benchmark::DoNotOptimize(contfrac::write_decimal(text.data(), y, 1));
    }
}

void whole(benchmark::State& state) {
    const Integer v = number(static_cast<std::size_t>(state.range(0)));
    std::vector<char> text(mpz_sizeinbase(v.get_mpz_t(), 10));
    for (auto _ : state) {
        const contfrac::DecimalPowers powers =
            contfrac::decimal_powers(mpz_sizeinbase(v.get_mpz_t(), 10));
        contfrac::write_decimal_digits(text.data(), v, powers, 1);
        benchmark::DoNotOptimize(text.data());
    }
}

class RealTimeReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            const bool first = run.run_type == Run::RT_Iteration && seconds.count(name) == 0;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (first || median) seconds[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<long> sizes = {1'000'000, 2'500'000, 13'000'000};
    struct Side {
        const char* name;
        void (*run)(benchmark::State&);
    };
    const std::vector<Side> sides = {{"gmp", gmp},           {"tree", tree_one},
                                     {"whole", whole},       {"cores", cores_whole},
                                     {"gmp_pair", gmp_pair}, {"pair", pair}};
    for (const Side& side : sides)
        for (const long size : sizes)
            benchmark::RegisterBenchmark(side.name, side.run)
                ->Arg(size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-12s %10s %10s %10s %10s %10s\n", "mpz_get_str /", "digits", "tree", "whole",
                "cores", "pair");
    for (const long size : sizes) {
        const auto time = [&](const char* side) {
            const auto found = reporter.seconds.find(
                std::string(side) + "/" + std::to_string(size) + "/process_time/real_time");
            return found == reporter.seconds.end() ? 0.0 : found->second;
        };
        const double base = time("gmp");
        const auto ratio = [&](const char* side) {
            return time(side) > 0 ? base / time(side) : 0.0;
        };
        const double pair_ratio = time("pair") > 0 ? time("gmp_pair") / time("pair") : 0.0;
        std::printf("%-12s %10ld %10.2f %10.2f %10.2f %10.2f\n", "", size, ratio("tree"),
                    ratio("whole"), ratio("cores"), pair_ratio);
    }
    benchmark::Shutdown();
    return 0;
}
