// pi_yardstick COUNT JOBS [--phases]: the least any program must do for the first COUNT terms
// of pi, in the bytes `contfrac real pi --terms COUNT --only-terms` writes.  One arb_const_pi
// at 3.5 bits a term (the estimate of engine/reals/expansion.cpp) on JOBS threads of FLINT,
// then one fmpq_get_cfrac of the ball's midpoint: one end, uncertified, no retry.  The 256
// bits above the estimate put the midpoint within 2^-256 of the 3.42 bits a term that Levy's
// constant asks, so its first COUNT terms are pi's (checked against the command with cmp).
// --phases writes the seconds of each half on standard error.  No engine: the yardstick of
// the command's pi.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <arb.h>
#include <flint/flint.h>
#include <flint/fmpq.h>
#include <flint/fmpz.h>
#include <flint/fmpz_vec.h>

namespace {

bool parse(std::string_view text, unsigned long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value > 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    unsigned long count = 0, jobs = 0;
    const bool phases = argc == 4 && std::string_view(argv[3]) == "--phases";
    if ((argc != 3 && !phases) || !parse(argv[1], count) || !parse(argv[2], jobs)) {
        std::fputs("usage: pi_yardstick COUNT JOBS [--phases]\n", stderr);
        return 2;
    }
    flint_set_num_threads(static_cast<int>(jobs));
    const auto prec = static_cast<slong>(3.5 * static_cast<double>(count)) + 256;

    const auto start = std::chrono::steady_clock::now();
    arb_t x;
    arb_init(x);
    arb_const_pi(x, prec);
    const double pi_seconds = seconds_since(start);

    const auto expansion_start = std::chrono::steady_clock::now();
    fmpq_t mid, rest;
    fmpq_init(mid);
    fmpq_init(rest);
    arf_get_fmpq(mid, arb_midref(x));
    const slong bound = fmpq_cfrac_bound(mid);
    fmpz* terms = _fmpz_vec_init(bound);
    const slong n = fmpq_get_cfrac(terms, rest, mid, bound);
    const double expansion_seconds = seconds_since(expansion_start);

    std::string text;
    std::vector<char> digits;
    const slong written_terms = std::min(n, static_cast<slong>(count));
    for (slong i = 0; i < written_terms; ++i) {
        digits.resize(fmpz_sizeinbase(terms + i, 10) + 2);
        fmpz_get_str(digits.data(), 10, terms + i);
        text += digits.data();
        text += ' ';
    }
    text += '\n';
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (phases)
        std::fprintf(stderr, "arb_const_pi %.3f s, fmpq_get_cfrac %.3f s, %ld bits\n", pi_seconds,
                     expansion_seconds, static_cast<long>(prec));
    _fmpz_vec_clear(terms, bound);
    fmpq_clear(mid);
    fmpq_clear(rest);
    arb_clear(x);
    flint_cleanup();
    if (written_terms < static_cast<slong>(count)) {
        std::fprintf(stderr, "pi_yardstick: only %ld terms at %ld bits\n",
                     static_cast<long>(written_terms), static_cast<long>(prec));
        return 1;
    }
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
