// The products by number-theoretic transforms beside GMP's mpn_mul and FLINT's FFT (the
// product the engine used above 12 000 limbs before), in one run, CPU time, n limbs times n
// limbs, n limbs times n / 8, n-limb squares, and 2 x 2 matrices of n-limb entries against
// eight mpz_mul and against Winograd's seven products; the ratios baseline / ours at the end (above
// 1: ours is faster).  ntt is the path this processor takes, portable the plain-integer one.
//   build/default/bench/ntt_bench [--benchmark_filter=...] [--benchmark_repetitions=3]

#include <array>
#include <cstddef>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <flint/fft.h>
#include <gmp.h>

#include "engine/integers/integer.hpp"
#include "engine/integers/ntt_product.hpp"
#include "engine/integers/products.hpp"
#include "engine/pell/term_product.hpp"

namespace {

using Limbs = std::vector<mp_limb_t>;

// The generator comes in by reference, so successive calls continue one random stream and a second
// operand differs from the first.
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

// Seeding with the limb count gives every contender the same numbers at the same size. A square
// leaves b empty, which second and second_size read as "use a again". The result has room for 2n
// limbs, the longest product here: for n = 150 an unbalanced pair has 150 and 18 limbs, whose
// 168-limb product fits in the 300 limbs of r. An unbalanced n below 8 would also give an empty b
// and so be measured as a square.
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

// For a square this returns the very pointer of a, so the multiplier receives the same operand
// twice and can tell by address that it is squaring.
const mp_limb_t* second(const Operands& o) {
    return o.b.empty() ? o.a.data() : o.b.data();
}

std::size_t second_size(const Operands& o) {
    return o.b.empty() ? o.a.size() : o.b.size();
}

template <Shape S>
void gmp(benchmark::State& state) {
    // The operands are built before the loop, outside the measured time. Each iteration then
    // overwrites r and leaves the inputs as they were.
    Operands o = operands(state, S);
    for (auto _ : state) {
        // S is a template constant, so the choice costs nothing in the loop. mpn_mul needs its
        // first operand at least as long as its second, which holds because b has n or n / 8
        // limbs.
        if (S == Shape::square)
            mpn_sqr(o.r.data(), o.a.data(), static_cast<mp_size_t>(o.a.size()));
        else
            mpn_mul(o.r.data(), o.a.data(), static_cast<mp_size_t>(o.a.size()), second(o),
                    static_cast<mp_size_t>(second_size(o)));
        // Letting the result pointer escape keeps the compiler from treating the product as unused
        // work.
        benchmark::DoNotOptimize(o.r.data());
    }
}

template <Shape S>
void flint(benchmark::State& state) {
    Operands o = operands(state, S);
    for (auto _ : state) {
        // There is no separate call for squares: with an empty b this would multiply a by itself
        // through the general entry point. The longer operand goes first, as in gmp.
        flint_mpn_mul_fft_main(o.r.data(), o.a.data(), static_cast<mp_size_t>(o.a.size()),
                               second(o), static_cast<mp_size_t>(second_size(o)));
        benchmark::DoNotOptimize(o.r.data());
    }
}

template <Shape S, contfrac::NttPath P>
void ntt(benchmark::State& state) {
    Operands o = operands(state, S);
    for (auto _ : state) {
        // The path is fixed by the template argument, so the vector and portable variants are
        // separate benchmarks over identical operands.
        contfrac::ntt_mul(P, o.r.data(), o.a.data(), o.a.size(), second(o), second_size(o));
        benchmark::DoNotOptimize(o.r.data());
    }
}

// 2 x 2 matrices of n-limb entries (n - 1 for the second column, as in products of terms).
struct Matrices {
    std::array<contfrac::Integer, 4> a;
    std::array<contfrac::Integer, 4> b;
    std::array<contfrac::Integer, 4> x;
};

// Entries are in row order, so an even index is a first-column entry. For n = 150 both a and b get
// entries of 150, 149, 150 and 149 limbs. The product x starts as zeros, and its storage can be
// reused from one iteration to the next.
Matrices matrices(const benchmark::State& state) {
    std::mt19937_64 random(static_cast<std::uint64_t>(state.range(0)));
    const auto n = static_cast<std::size_t>(state.range(0));
    Matrices m;
    for (std::size_t k = 0; k < 8; ++k) {
        const Limbs l = random_limbs(k % 2 == 0 ? n : n - 1, random);
        // The first four draws fill a and the next four fill b: k = 5 is entry 1 of b.
        contfrac::Integer& v = k < 4 ? m.a[k] : m.b[k - 4];
        // Order -1 means least significant limb first, which is how the mpn functions lay out
        // their operands. The zeros after the limb size select native byte order and no unused
        // bits.
        mpz_import(v.get_mpz_t(), l.size(), -1, sizeof(mp_limb_t), 0, 0, l.data());
    }
    return m;
}

// Eight mpz_mul and four additions.
void matrix_gmp(benchmark::State& state) {
    Matrices m = matrices(state);
    // Kept outside the loop so that the second product of each entry reuses storage already grown,
    // rather than allocating every time.
    contfrac::Integer t;
    for (auto _ : state)
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t j = 0; j < 2; ++j) {
                // Entry (i, j) is a[2i] b[j] + a[2i + 1] b[2 + j]. With i = 1 and j = 0, x[2]
                // becomes a[2] b[0] + a[3] b[2]. Writing to x, apart from a and b, keeps the
                // factors intact for the entries still to come.
                mpz_mul(m.x[2 * i + j].get_mpz_t(), m.a[2 * i].get_mpz_t(), m.b[j].get_mpz_t());
                mpz_mul(t.get_mpz_t(), m.a[2 * i + 1].get_mpz_t(), m.b[2 + j].get_mpz_t());
                m.x[2 * i + j] += t;
            }
}

// Winograd's seven products, by the engine's products (the transforms from ntt_limbs on).
void matrix_winograd(benchmark::State& state) {
    Matrices m = matrices(state);
    const auto pointer = [&](std::array<contfrac::Integer, 4>& v) {
        return contfrac::TermMatrix{v[0], v[1], v[2], v[3]};
    };
    // Both factors are put in the engine's matrix form before timing starts, so the loop measures
    // the multiplication alone.
    const contfrac::TermMatrix left = pointer(m.a), right = pointer(m.b);
    contfrac::TermMatrix x;
    for (auto _ : state)
        contfrac::multiply_winograd(x, left, right, contfrac::multiply_in_turn);
}

void matrix_ntt(benchmark::State& state) {
    Matrices m = matrices(state);
    for (auto _ : state)
        contfrac::ntt_matrix_mul({&m.x[0], &m.x[1], &m.x[2], &m.x[3]},
                                 {&m.a[0], &m.a[1], &m.a[2], &m.a[3]},
                                 {&m.b[0], &m.b[1], &m.b[2], &m.b[3]});
}

// Collects one CPU time for each benchmark name while the usual console table is still printed.
// The first plain run is recorded at once, so a time exists without repetitions. With repetitions
// the median replaces it when the aggregates arrive, whereas the mean and the other aggregates are
// passed over.
class CpuTimeReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The run name includes the size, as in "gmp/1000", and leaves out the aggregate's
            // name, so a median lands on the same key as its runs.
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
    const std::vector<long> sizes = {150,   250,   350,    500,    1000,    1100,    2000,
                                     2200,  4000,  4400,   8000,   8400,    16000,   16500,
                                     32000, 33000, 100000, 140000, 1000000, 1100000, 10000000};
    // The name is both what the console shows and the key the ratio table looks up, so renaming a
    // side means changing the ratio calls below as well.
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
        {"matrix_gmp", matrix_gmp},
        {"matrix_winograd", matrix_winograd},
        {"matrix_ntt", matrix_ntt},
    };
    // The argument is appended to the name after a slash, which gives the keys that time rebuilds.
    // All sides use the same unit, so it cancels in the ratios.
    for (const Side& side : sides)
        for (const long size : sizes)
            benchmark::RegisterBenchmark(side.name, side.run)
                ->Arg(size)
                ->Unit(benchmark::kMillisecond);
    // Initialize removes the flags it knows from argv, so whatever remains afterwards is
    // unrecognized and ends the program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by the filter has no entry and counts as 0.0.
    const auto time = [&](const std::string& side, long size) {
        const auto found = reporter.seconds.find(side + "/" + std::to_string(size));
        return found == reporter.seconds.end() ? 0.0 : found->second;
    };
    // A time of 6 ms against 4 ms gives 1.50. If either side was not measured the result is 0.00,
    // and testing ours first avoids a division by zero.
    const auto ratio = [&](const char* baseline, const char* ours, long size) {
        return time(ours, size) > 0 ? time(baseline, size) / time(ours, size) : 0.0;
    };
    std::printf("\n%10s %10s %10s %12s %10s %12s %12s %10s %10s %10s\n", "limbs", "gmp/ntt",
                "flint/ntt", "gmp/portable", "flint/port", "gmp/ntt n/8", "flint/ntt n/8",
                "sqr/ntt", "8 mul/ntt", "wino/ntt");
    // The ratios must stay in the order of the headings printed above, since only their position
    // ties them together.
    for (const long size : sizes)
        std::printf(
            "%10ld %10.2f %10.2f %12.2f %10.2f %12.2f %12.2f %10.2f %10.2f %10.2f\n", size,
            ratio("gmp", "ntt", size), ratio("flint", "ntt", size), ratio("gmp", "portable", size),
            ratio("flint", "portable", size), ratio("gmp_unbalanced", "ntt_unbalanced", size),
            ratio("flint_unbalanced", "ntt_unbalanced", size),
            ratio("gmp_square", "ntt_square", size), ratio("matrix_gmp", "matrix_ntt", size),
            ratio("matrix_winograd", "matrix_ntt", size));
    benchmark::Shutdown();
    return 0;
}
