// The core beside hand-written single loops that do the same arithmetic on local arrays, with
// no records, spans or calls.  After the run each pair is reported as the ratio of its times.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/pairs.hpp"
#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"
#include "programs/exercises.hpp"

namespace {

using contfrac::Convergents;
using contfrac::max_capacity;
using contfrac::SqrtExpansion;

// Makes the stores behind p observable.  A pointer, not the record itself: handing a whole
// 12 KB record to DoNotOptimize can make the compiler copy it.
void keep(const std::int32_t* p) {
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
}

std::int32_t wrap(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}
std::uint32_t bits(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

// Truncation through double, as the core takes it (exact for these quotients).
std::int32_t integer_part(long double x) {
    return static_cast<std::int32_t>(static_cast<double>(x));
}

// The arithmetic of the core written out once: sqrt(n) in long double, P and Q by the integer
// recurrences modulo 2^32, each term the truncated quotient.  Runs to index periods * T, or
// to last while no period has ended; returns the number of terms.
struct Arrays {
    std::array<std::int32_t, max_capacity> a, p, q;
};

struct Extent {
    std::int32_t count, period;
};

Extent baseline_expand(std::int32_t n, std::int32_t periods, std::int32_t last, Arrays& r) {
    const long double s = std::sqrt(static_cast<long double>(n));
    const std::int32_t root = integer_part(s);
    r.a[0] = root;
    r.p[0] = 0;
    r.q[0] = 1;
    if (wrap(bits(root) * bits(root)) == n) return {1, 0};
    // From k = 1, where P_1 = a_0 and Q_1 = n - a_0^2.
    std::int32_t p = root, q = wrap(bits(n) - bits(root) * bits(root)), q_before = 1;
    std::int32_t period = 0, end = last, k = 1;
    while (k <= end) {
        const std::int32_t a =
            integer_part((s + static_cast<long double>(p)) / static_cast<long double>(q));
        const auto i = static_cast<std::size_t>(k);
        r.a[i] = a;
        r.p[i] = p;
        r.q[i] = q;
        if (period == 0 && a == 2 * root) {
            period = k;
            end = std::min(end, periods * k);
        }
        const std::int32_t next_p = wrap(bits(a) * bits(q) - bits(p));
        const std::int32_t next_q = wrap(bits(q_before) + bits(a) * (bits(p) - bits(next_p)));
        q_before = q;
        p = next_p;
        q = next_q;
        ++k;
    }
    return {k, period};
}

// Radicands each expanded to the end of its period, or to the capacity.
struct Sweep {
    std::int32_t first, last, capacity;
};
constexpr Sweep small_radicands{2, 99, contfrac::default_capacity};
constexpr Sweep top_radicands{2147483647 - 15, 2147483647, max_capacity}; // periods past 1000

void count_terms(benchmark::State& state, std::int64_t terms) {
    state.counters["terms"] =
        benchmark::Counter(static_cast<double>(terms), benchmark::Counter::kIsRate);
}

template <const Sweep& sweep>
void expand_core(benchmark::State& state) {
    std::int64_t terms = 0;
    for (auto _ : state) {
        for (std::int64_t n = sweep.first; n <= sweep.last; ++n) {
            SqrtExpansion e = contfrac::expand_sqrt(static_cast<std::int32_t>(n), sweep.capacity);
            keep(e.terms.data());
            terms += e.count;
        }
    }
    count_terms(state, terms);
}

template <const Sweep& sweep>
void expand_baseline(benchmark::State& state) {
    Arrays r;
    std::int64_t terms = 0;
    for (auto _ : state) {
        for (std::int64_t n = sweep.first; n <= sweep.last; ++n) {
            terms += baseline_expand(static_cast<std::int32_t>(n), 1, sweep.capacity - 1, r).count;
            keep(r.a.data());
        }
    }
    count_terms(state, terms);
}

struct Fractions {
    std::array<std::int32_t, max_capacity> num, den;
};

// The convergents of r.a up to the first Pell solution of the period T, from the seeds
// h_{-2} = 0, h_{-1} = 1, k_{-2} = 1, k_{-1} = 0, modulo 2^32; returns the solution's index.
std::size_t baseline_convergents(const Arrays& r, std::int32_t period, Fractions& f) {
    const auto index = static_cast<std::size_t>(period % 2 == 0 ? period - 1 : 2 * period - 1);
    std::uint32_t h2 = 0, h1 = 1, k2 = 1, k1 = 0;
    for (std::size_t i = 0; i <= index; ++i) {
        const std::uint32_t h = bits(r.a[i]) * h1 + h2, k = bits(r.a[i]) * k1 + k2;
        f.num[i] = wrap(h);
        f.den[i] = wrap(k);
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
    }
    return index;
}

// pell_table's use of the core for N = 2 ... 99: expand, extend to 2T, convergents to the
// first solution.
void pell_core(benchmark::State& state) {
    for (auto _ : state) {
        for (std::int32_t n = 2; n <= 99; ++n) {
            SqrtExpansion e = contfrac::expand_sqrt(n);
            if (contfrac::is_perfect_square(n)) continue;
            contfrac::extend_terms(e, 2 * e.period);
            const std::int32_t index = contfrac::pell_solution_index(e.period, 1);
            Convergents c = contfrac::compute_convergents(
                std::span<const std::int32_t>(e.terms.data(), static_cast<std::size_t>(e.count)),
                index);
            keep(c.num.data());
        }
    }
}

void pell_baseline(benchmark::State& state) {
    Arrays r;
    Fractions f;
    for (auto _ : state) {
        for (std::int32_t n = 2; n <= 99; ++n) {
            const std::int32_t period =
                baseline_expand(n, 2, contfrac::default_capacity - 1, r).period;
            if (period == 0) continue;
            baseline_convergents(r, period, f);
            keep(f.num.data());
        }
    }
}

// A stream that discards what it is given.
std::FILE* null_sink() {
    static constexpr cookie_io_functions_t discard = {
        nullptr, [](void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); },
        nullptr, nullptr};
    return fopencookie(nullptr, "w", discard);
}

void pell_table_core(benchmark::State& state) {
    std::FILE* out = null_sink();
    for (auto _ : state)
        contfrac::print_pell_table(out, 2, 99);
    std::fclose(out);
}

void pell_table_baseline(benchmark::State& state) {
    std::FILE* out = null_sink();
    Arrays r;
    Fractions f;
    for (auto _ : state) {
        for (std::int32_t n = 2; n <= 99; ++n) {
            std::fprintf(out, "  rac %2.d :  ", n);
            const std::int32_t period =
                baseline_expand(n, 2, contfrac::default_capacity - 1, r).period;
            if (period == 0) {
                std::fputs("pas de solution positive\n", out);
                continue;
            }
            const auto i = baseline_convergents(r, period, f);
            std::fprintf(out, "  %d   %d\n", f.num[i], f.den[i]);
        }
    }
    std::fclose(out);
}

const bench::Pair pairs[] = {
    {"expand_sqrt/n=2..99", expand_core<small_radicands>, expand_baseline<small_radicands>},
    {"expand_sqrt/n=2^31-16..2^31-1,capacity=1000", expand_core<top_radicands>,
     expand_baseline<top_radicands>},
    {"pell/extend_terms+compute_convergents", pell_core, pell_baseline},
    {"pell_table/text_to_null_sink", pell_table_core, pell_table_baseline},
};

} // namespace

int main(int argc, char** argv) {
    return bench::run_pairs(argc, argv, pairs, "core", benchmark::kNanosecond);
}
