// The engine's expansions beside the plain ways of getting the same terms: pi and log(2) from
// one ball against the expansions of both ends of Arb's constant, a long fraction by half-gcd
// against Euclid one quotient at a time.  After the run each pair is reported as the ratio of its
// times.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <arb.h>
#include <benchmark/benchmark.h>
#include <flint/fmpq.h>
#include <flint/fmpz_vec.h>

#include "bench/pairs.hpp"
#include "engine/reals/expansion.hpp"
#include "engine/reals/real_value.hpp"

namespace {

using contfrac::Integer;

// A constant's terms as the common prefix of both ends' expansions, a term that ends either one
// left out; the precision as the engine takes it, doubled until count terms agree.
std::vector<Integer> from_both_ends(std::size_t count, void (*constant)(arb_t, slong)) {
    auto prec = static_cast<slong>(3.5 * static_cast<double>(count)) + 256;
    for (;;) {
        arb_t x;
        arb_init(x);
        constant(x, prec);
        fmpz_t lower, upper, exponent;
        fmpz_init(lower);
        fmpz_init(upper);
        fmpz_init(exponent);
        arb_get_interval_fmpz_2exp(lower, upper, exponent, x);
        std::vector<std::vector<Integer>> ends;
        for (const fmpz* end : {lower, upper}) {
            fmpq_t q, rest;
            fmpq_init(q);
            fmpq_init(rest);
            fmpz_set(fmpq_numref(q), end);
            fmpz_one(fmpq_denref(q));
            fmpz_mul_2exp(fmpq_denref(q), fmpq_denref(q),
                          static_cast<flint_bitcnt_t>(-fmpz_get_si(exponent)));
            fmpq_canonicalise(q);
            const slong bound = fmpq_cfrac_bound(q);
            fmpz* terms = _fmpz_vec_init(bound);
            const slong n = fmpq_get_cfrac(terms, rest, q, bound);
            std::vector<Integer>& out = ends.emplace_back(static_cast<std::size_t>(n));
            for (slong i = 0; i < n; ++i)
                fmpz_get_mpz(out[static_cast<std::size_t>(i)].get_mpz_t(), terms + i);
            _fmpz_vec_clear(terms, bound);
            fmpq_clear(q);
            fmpq_clear(rest);
        }
        fmpz_clear(lower);
        fmpz_clear(upper);
        fmpz_clear(exponent);
        arb_clear(x);
        std::size_t common = 0;
        while (common + 1 < ends[0].size() && common + 1 < ends[1].size() &&
               ends[0][common] == ends[1][common])
            ++common;
        if (common >= count) {
            ends[0].resize(count);
            return ends[0];
        }
        prec *= 2;
    }
}

// Arb keeps pi at the highest precision asked so far; each run starts without it.
template <std::size_t count>
void pi_engine(benchmark::State& state) {
    for (auto _ : state) {
        flint_cleanup();
        benchmark::DoNotOptimize(contfrac::constant_terms(contfrac::Constant::pi, count));
    }
}

template <std::size_t count>
void pi_baseline(benchmark::State& state) {
    for (auto _ : state) {
        flint_cleanup();
        benchmark::DoNotOptimize(from_both_ends(count, arb_const_pi));
    }
}

// log(2) as an expression, certified, against Arb's own log 2 expanded from both ends.
template <std::size_t count>
void log2_engine(benchmark::State& state) {
    const contfrac::Expression log2 = contfrac::parse_expression("log(2)");
    for (auto _ : state) {
        flint_cleanup();
        std::size_t n = 0;
        contfrac::for_each_certified_term(log2, count, [&](const Integer&) { ++n; });
        benchmark::DoNotOptimize(n);
    }
}

template <std::size_t count>
void log2_baseline(benchmark::State& state) {
    for (auto _ : state) {
        flint_cleanup();
        benchmark::DoNotOptimize(from_both_ends(count, arb_const_log2));
    }
}

// F_{n+1} / F_n = [1; 1, ..., 1, 2], n - 1 terms, the slowest fraction of its size for Euclid.
template <unsigned long n>
void fibonacci_engine(benchmark::State& state) {
    Integer a, b;
    mpz_fib2_ui(a.get_mpz_t(), b.get_mpz_t(), n + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(contfrac::rational_terms(a, b));
}

template <unsigned long n>
void fibonacci_baseline(benchmark::State& state) {
    Integer num, den;
    mpz_fib2_ui(num.get_mpz_t(), den.get_mpz_t(), n + 1);
    for (auto _ : state) {
        std::vector<Integer> terms;
        Integer a = num, b = den, q, r;
        while (b != 0) {
            mpz_fdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
            terms.push_back(q);
            a.swap(b);
            b.swap(r);
        }
        benchmark::DoNotOptimize(terms);
    }
}

const bench::Pair pairs[] = {
    {"pi/terms=1000", pi_engine<1000>, pi_baseline<1000>},
    {"pi/terms=97000", pi_engine<97000>, pi_baseline<97000>},
    {"pi/terms=1000000", pi_engine<1000000>, pi_baseline<1000000>},
    {"log2/terms=96000", log2_engine<96000>, log2_baseline<96000>},
    {"rational/F_10001/F_10000", fibonacci_engine<10000>, fibonacci_baseline<10000>},
    {"rational/F_200001/F_200000", fibonacci_engine<200000>, fibonacci_baseline<200000>},
};

} // namespace

int main(int argc, char** argv) {
    return bench::run_pairs(argc, argv, pairs, "engine", benchmark::kMillisecond);
}
