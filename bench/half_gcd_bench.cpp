// half_gcd_bench WAY DIGITS JOBS: the continued fraction of a random fraction of DIGITS decimal
// digits over DIGITS digits, WAY = ours (the engine's half-gcd) or flint (fmpq_get_cfrac), on
// JOBS threads of oneTBB; prints the count of terms, a checksum of them, and the seconds of the
// expansion alone.  The two ways print the same first two numbers; a process timer pairs them.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <flint/fmpq.h>
#include <flint/fmpz_vec.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/half_gcd.hpp"
#include "engine/integers/integer.hpp"

namespace {

bool parse(std::string_view text, unsigned long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value > 0;
}

// The sum of the terms times their places, modulo 2^64: one order-dependent number.
struct Sum {
    unsigned long count = 0;
    unsigned long value = 0;
    void add(unsigned long term) { value += term * ++count; }
};

Sum by_flint(const fmpq_t x) {
    fmpq_t rest;
    fmpq_init(rest);
    const slong bound = fmpq_cfrac_bound(x);
    fmpz* c = _fmpz_vec_init(bound);
    const slong n = fmpq_get_cfrac(c, rest, x, bound);
    Sum sum;
    for (slong i = 0; i < n; ++i)
        sum.add(fmpz_get_ui(c + i));
    _fmpz_vec_clear(c, bound);
    fmpq_clear(rest);
    return sum;
}

Sum by_ours(contfrac::Integer a, contfrac::Integer b) {
    contfrac::CfracTerms terms;
    contfrac::Integer q;
    // a_0, then the quotients of b / (a mod b).
    mpz_fdiv_qr(q.get_mpz_t(), a.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    Sum sum;
    sum.add(mpz_get_ui(q.get_mpz_t()));
    contfrac::expand(b, a, terms);
    std::size_t huge = 0;
    for (const mp_limb_t w : terms.words)
        sum.add(w != 0 ? w : mpz_get_ui(terms.huge[huge++].get_mpz_t()));
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long digits = 0, jobs = 0;
    const std::string_view way = argc == 4 ? argv[1] : "";
    if ((way != "ours" && way != "flint") || !parse(argv[2], digits) || !parse(argv[3], jobs)) {
        std::fputs("usage: half_gcd_bench ours|flint DIGITS JOBS\n", stderr);
        return 2;
    }
    gmp_randclass random(gmp_randinit_mt);
    random.seed(1000000);
    contfrac::Integer ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, digits - 1);
    const contfrac::Integer a = ten + random.get_z_range(9 * ten);
    const contfrac::Integer b = ten + random.get_z_range(9 * ten);
    // Both ways take the fraction as drawn: Euclid's quotients do not see a common factor, and
    // FLINT's give the same terms without one taken out (the checksums agree), so no gcd,
    // which costs as much as the expansion, is in the process's time.
    fmpq_t x;
    fmpq_init(x);
    fmpz_set_mpz(fmpq_numref(x), a.get_mpz_t());
    fmpz_set_mpz(fmpq_denref(x), b.get_mpz_t());
    Sum sum;
    const auto start = std::chrono::steady_clock::now();
    tbb::task_arena(static_cast<int>(jobs)).execute([&] {
        sum = way == "ours" ? by_ours(a, b) : by_flint(x);
    });
    fmpq_clear(x);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%lu %lu %.3f\n", sum.count, sum.value, seconds.count());
    return 0;
}
