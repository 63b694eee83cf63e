// bare_pi COUNT JOBS: the first COUNT terms of pi in the bytes `contfrac real pi --terms COUNT
// --only-terms` writes, from the bare composition of Arb and FLINT: arb_const_pi on JOBS threads
// of FLINT, fmpq_get_cfrac of both ends of the ball, their common prefix less a term that ends
// either, the precision doubled until COUNT terms agree.  No engine: the yardstick of the
// command's constants.

#include <charconv>
#include <cstdio>
#include <cstdlib>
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

// The terms of one end, the dyadic m 2^e.
std::vector<fmpz> end_terms(const fmpz_t m, const fmpz_t e) {
    fmpq_t q, rest;
    fmpq_init(q);
    fmpq_init(rest);
    fmpz_set(fmpq_numref(q), m);
    fmpz_one(fmpq_denref(q));
    fmpz_mul_2exp(fmpq_denref(q), fmpq_denref(q), static_cast<flint_bitcnt_t>(-fmpz_get_si(e)));
    fmpq_canonicalise(q);
    const slong bound = fmpq_cfrac_bound(q);
    fmpz* terms = _fmpz_vec_init(bound);
    const slong n = fmpq_get_cfrac(terms, rest, q, bound);
    std::vector<fmpz> out(terms, terms + n); // the vector takes the values, the array its frame
    flint_free(terms);
    fmpq_clear(q);
    fmpq_clear(rest);
    return out;
}

void clear(std::vector<fmpz>& terms) {
    for (fmpz& a : terms)
        fmpz_clear(&a);
    terms.clear();
}

} // namespace

int main(int argc, char** argv) {
    unsigned long count = 0, jobs = 0;
    if (argc != 3 || !parse(argv[1], count) || !parse(argv[2], jobs)) {
        std::fputs("usage: bare_pi COUNT JOBS\n", stderr);
        return 2;
    }
    flint_set_num_threads(static_cast<int>(jobs));
    auto prec = static_cast<slong>(3.5 * static_cast<double>(count)) + 256;
    std::vector<fmpz> lower_terms, upper_terms;
    std::size_t common = 0;
    for (;; prec *= 2) {
        arb_t x;
        arb_init(x);
        arb_const_pi(x, prec);
        fmpz_t lower, upper, exponent;
        fmpz_init(lower);
        fmpz_init(upper);
        fmpz_init(exponent);
        arb_get_interval_fmpz_2exp(lower, upper, exponent, x);
        lower_terms = end_terms(lower, exponent);
        upper_terms = end_terms(upper, exponent);
        fmpz_clear(lower);
        fmpz_clear(upper);
        fmpz_clear(exponent);
        arb_clear(x);
        common = 0;
        while (common + 1 < lower_terms.size() && common + 1 < upper_terms.size() &&
               fmpz_equal(&lower_terms[common], &upper_terms[common]) != 0)
            ++common;
        if (common >= count) break;
        clear(lower_terms);
        clear(upper_terms);
    }
    std::string text;
    std::vector<char> digits;
    for (std::size_t i = 0; i < count; ++i) {
        digits.resize(fmpz_sizeinbase(&lower_terms[i], 10) + 2);
        fmpz_get_str(digits.data(), 10, &lower_terms[i]);
        text += digits.data();
        text += ' ';
    }
    text += '\n';
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    clear(lower_terms);
    clear(upper_terms);
    flint_cleanup();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
