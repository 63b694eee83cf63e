#pragma once

// Benchmarks run in pairs, a subject beside its baseline in one run, and reported at the end
// as the ratio of their CPU times.

#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

struct Pair {
    const char* name;
    void (*subject)(benchmark::State&);
    void (*baseline)(benchmark::State&);
};

// Keeps each benchmark's CPU time per iteration, the median when repetitions are asked for.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const bool first = run.run_type == Run::RT_Iteration && seconds.count(name) == 0;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (first || median) seconds[name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The whole of a pairs benchmark's main: subject names its side ("core", "engine").
inline int run_pairs(int argc, char** argv, std::span<const Pair> pairs, const std::string& subject,
                     benchmark::TimeUnit unit) {
    for (const Pair& pair : pairs) {
        benchmark::RegisterBenchmark((pair.name + ("/" + subject)).c_str(), pair.subject)
            ->Unit(unit);
        benchmark::RegisterBenchmark((std::string(pair.name) + "/baseline").c_str(), pair.baseline)
            ->Unit(unit);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-48s %s\n", (subject + " / baseline (CPU time)").c_str(), "ratio");
    for (const Pair& pair : pairs) {
        const auto measured = reporter.seconds.find(pair.name + ("/" + subject));
        const auto baseline = reporter.seconds.find(std::string(pair.name) + "/baseline");
        if (measured != reporter.seconds.end() && baseline != reporter.seconds.end())
            std::printf("%-48s %.3f\n", pair.name, measured->second / baseline->second);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
