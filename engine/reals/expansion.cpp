#include "engine/reals/expansion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <oneapi/tbb/task_arena.h>

#include "engine/integers/cores.hpp"
#include "engine/integers/flint_values.hpp"
#include "engine/integers/half_gcd.hpp"
#include "engine/reals/certified.hpp"
#include "engine/reals/constant_ball.hpp"

namespace contfrac {

namespace {

std::vector<Integer> to_integers(const fmpz* terms, slong n) {
    std::vector<Integer> out(static_cast<std::size_t>(n));
    for (slong i = 0; i < n; ++i)
        fmpz_get_mpz(out[static_cast<std::size_t>(i)].get_mpz_t(), terms + i);
    return out;
}

// Bits of precision that should certify count terms of the constant.  The denominators of
// the convergents grow as q_n ~ exp(n pi^2 / (12 ln 2)) for almost every real (Levy), and an
// interval must be narrower than about 1/q_n^2 to fix n terms: 3.42 bits a term, 3.5 taken
// (pi needs 3.417 to 3.425 from 10^5 to 10^7 terms).  phi's q_n are Fibonacci numbers,
// 2 log2(phi) = 1.39 bits a term.  e's terms 1, 2j, 1 grow, so q_{3k} ~ 2^k (k + 1)! and
// 2 log2 q_{3k} bits, with about a bit a term for the ones (4% to 7% to spare from 30 to
// 3 10^6 terms).  A shortfall only costs a retry at twice the precision.
double precision_estimate(Constant constant, std::size_t count) {
    const double n = static_cast<double>(count);
    switch (constant) {
    case Constant::pi:
        return 3.5 * n;
    case Constant::phi:
        return 1.42 * n;
    case Constant::e: {
        const double k = n / 3 + 1;
        return 1.02 * 2 * (k + std::lgamma(k + 2) / std::log(2.0)) + n;
    }
    }
    return 3.5 * n;
}

// Calls visit(terms, from, n) with the certified terms [from, n) of the constant as each ball
// finds them, count >= 1: from one ball at the start precision (the estimate when 0), doubled
// until the ball holds all count.
template <class Visit>
void visit_constant_terms(Constant constant, std::size_t count, long start_bits, Visit visit,
                          const StepReport& report = {}) {
    // Capped far beyond any memory, so the conversion and the doubling stay in range.
    constexpr slong max_prec = WORD(1) << 60;
    const slong start =
        start_bits > 0
            ? static_cast<slong>(start_bits)
            : static_cast<slong>(std::min(precision_estimate(constant, count), 0x1p60)) + 256;
    certify_terms(
        count, std::min(start, max_prec), max_prec,
        [&](RealBall& x, slong prec) { constant_ball(x, constant, prec); }, visit, report);
}

Integer to_integer(const fmpz_t x) {
    Integer v;
    fmpz_get_mpz(v.get_mpz_t(), x);
    return v;
}

void append_terms(std::vector<Integer>& out, const CfracTerms& terms) {
    std::size_t huge = 0;
    for (const mp_limb_t w : terms.words) {
        Integer& a = out.emplace_back();
        if (w != 0)
            mpz_set_ui(a.get_mpz_t(), w);
        else
            a = terms.huge[huge++];
    }
}

// Appends terms to the list while it has room.
void push_terms(TermList& list, const CfracTerms& terms) {
    FlintInteger a;
    std::size_t huge = 0;
    for (const mp_limb_t w : terms.words) {
        if (list.value->length >= list.value->limit) return;
        if (w != 0)
            fmpz_set_ui(a.value, w);
        else
            fmpz_set_mpz(a.value, terms.huge[huge++].get_mpz_t());
        _fmpq_cfrac_list_push_back(list.value, a.value);
    }
}

// The continued fraction of num / den, den > 0: a_0 by floor division, then Euclid's
// quotients of den / r by the half-gcd.  A common factor changes no quotient.
std::vector<Integer> expand_rational(Integer num, Integer den) {
    std::vector<Integer> out;
    Integer& a0 = out.emplace_back();
    mpz_fdiv_qr(a0.get_mpz_t(), num.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    if (sgn(num) == 0) return out;
    CfracTerms terms;
    expand(den, num, terms);
    out.reserve(1 + terms.words.size());
    append_terms(out, terms);
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::uint64_t constant_terms_bytes(Constant constant, std::uint64_t count) {
    // Peak RSS in MB on 1 and 15 threads (the more of the two), with the half-gcd's expansion:
    // pi (3.5 bits a term) 18, 69, 354 at 10^5 to 10^7 terms and 2988 at 10^8 on 15; e (11 to
    // 15.4 bits a term) 25, 152, 1124 at 10^5 to 10^7.  62 MB + 6.6 bytes a term + 6.5 bytes a
    // bit is within 1% of them at pi's 10^7 and 10^8 and e's 10^6 and 10^7 and above them
    // below; a fifth more is the plan.
    constexpr double fixed = 1.2 * 62e6, per_term = 1.2 * 6.6, per_bit = 1.2 * 6.5;
    const double bits = precision_estimate(constant, count) + 256;
    const double bytes = fixed + per_term * static_cast<double>(count) + per_bit * bits;
    constexpr double most = 1e19; // below 2^64
    return bytes >= most ? static_cast<std::uint64_t>(most) : static_cast<std::uint64_t>(bytes);
}

void interval_ball_terms(TermList& terms, Ball& ball) {
    _fmpq_ball_struct& b = *ball.value;
    // n = 2 - floor(left) puts the left end in [2, 3).
    FlintInteger n;
    fmpz_fdiv_q(n.value, b.left_num, b.left_den);
    fmpz_neg(n.value, n.value);
    fmpz_add_ui(n.value, n.value, 2);
    fmpz_addmul(b.left_num, n.value, b.left_den);
    fmpz_addmul(b.right_num, n.value, b.right_den);
    if (!_fmpq_ball_gt_one(ball.value)) return;
    Integer xn = to_integer(b.left_num), xd = to_integer(b.left_den);
    Integer yn = to_integer(b.right_num), yd = to_integer(b.right_den);
    const slong before = terms.value->length;
    if (before >= terms.value->limit) return;
    CfracTerms shared;
    // On the threads FLINT's balls were given: the products' transforms run side by side.
    tbb::task_arena(arena_threads(static_cast<unsigned>(flint_get_num_threads()))).execute([&] {
        ball_terms(xn, xd, yn, yd, static_cast<std::size_t>(terms.value->limit - before), shared);
    });
    push_terms(terms, shared);
    if (terms.value->length > before)
        fmpz_sub(terms.value->array + before, terms.value->array + before, n.value);
}

void arb_ball_terms(TermList& terms, const arb_t x) {
    if (!arb_is_finite(x)) return;
    if (arb_is_exact(x)) {
        FlintRational value;
        arf_get_fmpq(value.value, arb_midref(x));
        FlintInteger a;
        for (const Integer& term : expand_rational(to_integer(fmpq_numref(value.value)),
                                                   to_integer(fmpq_denref(value.value)))) {
            if (terms.value->length >= terms.value->limit) break;
            fmpz_set_mpz(a.value, term.get_mpz_t());
            _fmpq_cfrac_list_push_back(terms.value, a.value);
        }
        return;
    }
    FlintInteger lower, upper, exponent;
    // x is exactly [lower, upper] 2^exponent.
    arb_get_interval_fmpz_2exp(lower.value, upper.value, exponent.value, x);
    Ball ball;
    if (fmpz_sgn(exponent.value) >= 0) {
        // Too wide to hold more than a_0; the exponent is small.
        const auto shift = static_cast<flint_bitcnt_t>(fmpz_get_ui(exponent.value));
        fmpz_mul_2exp(ball.value->left_num, lower.value, shift);
        fmpz_mul_2exp(ball.value->right_num, upper.value, shift);
        fmpz_one(ball.value->left_den);
        fmpz_one(ball.value->right_den);
    } else {
        // Both ends over one power of two: FLINT then expands their common leading bits once.
        const auto shift = static_cast<flint_bitcnt_t>(-fmpz_get_si(exponent.value));
        fmpz_swap(ball.value->left_num, lower.value);
        fmpz_swap(ball.value->right_num, upper.value);
        fmpz_one(ball.value->left_den);
        fmpz_mul_2exp(ball.value->left_den, ball.value->left_den, shift);
        fmpz_set(ball.value->right_den, ball.value->left_den);
    }
    ball.value->exact = 0;
    interval_ball_terms(terms, ball);
}

std::vector<Integer> rational_terms(const Integer& num, const Integer& den) {
    if (sgn(den) < 0) return expand_rational(-num, -den);
    return expand_rational(num, den);
}

std::vector<Integer> truncated_terms(const Integer& num, const Integer& den) {
    // Truncating division keeps |num| = |q| |den| + |r| with 0 <= |r| < |den|, and every
    // quotient has the sign of num den: Euclid on |num| / |den|, each term signed.
    std::vector<Integer> terms = rational_terms(abs(num), abs(den));
    if (sgn(num) * sgn(den) < 0)
        for (Integer& a : terms)
            a = -a;
    return terms;
}

std::optional<Fraction> parse_decimal(std::string_view text) {
    constexpr std::int64_t max_exponent = 100'000'000;
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::string digits;
    const std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i]))
        ++i;
    digits.append(text.substr(int_start, i - int_start));
    std::int64_t scale = 0; // digits after the point
    if (i < text.size() && text[i] == '.') {
        const std::size_t frac_start = ++i;
        while (i < text.size() && is_digit(text[i]))
            ++i;
        digits.append(text.substr(frac_start, i - frac_start));
        scale = static_cast<std::int64_t>(i - frac_start);
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool exponent_negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        const std::size_t exp_start = i;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            // Stops growing past the bound, so the value never overflows.
            if (exponent <= max_exponent) exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == exp_start || exponent > max_exponent) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;

    Fraction value{Integer(digits, 10), Integer(1)};
    if (value.num == 0) return value;
    if (negative) value.num = -value.num;
    // value = digits 10^(exponent - scale); scale is at most the length of the text.
    const std::int64_t power = exponent - scale;
    Integer ten_power;
    mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(power)));
    if (power >= 0) {
        value.num *= ten_power;
        return value;
    }
    Integer common;
    mpz_gcd(common.get_mpz_t(), value.num.get_mpz_t(), ten_power.get_mpz_t());
    mpz_divexact(value.num.get_mpz_t(), value.num.get_mpz_t(), common.get_mpz_t());
    mpz_divexact(value.den.get_mpz_t(), ten_power.get_mpz_t(), common.get_mpz_t());
    return value;
}

std::vector<Integer> constant_terms(Constant constant, std::size_t count, long start_bits) {
    std::vector<Integer> out;
    if (count == 0) return out;
    visit_constant_terms(constant, count, start_bits, [&](const fmpz* terms, slong from, slong n) {
        const std::vector<Integer> found = to_integers(terms + from, n - from);
        out.insert(out.end(), found.begin(), found.end());
    });
    return out;
}

void for_each_constant_term(Constant constant, std::size_t count,
                            const std::function<void(const Integer& a)>& on, long start_bits,
                            const StepReport& report) {
    if (count == 0) return;
    visit_constant_terms(
        constant, count, start_bits,
        [&](const fmpz* terms, slong from, slong n) {
            Integer a;
            for (slong i = from; i < n; ++i) {
                fmpz_get_mpz(a.get_mpz_t(), terms + i);
                on(a);
            }
        },
        report);
}

std::vector<Integer> interval_terms(const Fraction& lower, const Fraction& upper,
                                    std::size_t limit) {
    Ball ball;
    fmpz_set_mpz(ball.value->left_num, lower.num.get_mpz_t());
    fmpz_set_mpz(ball.value->left_den, lower.den.get_mpz_t());
    fmpz_set_mpz(ball.value->right_num, upper.num.get_mpz_t());
    fmpz_set_mpz(ball.value->right_den, upper.den.get_mpz_t());
    ball.value->exact = 0;
    TermList terms;
    terms.value->limit = static_cast<slong>(limit);
    interval_ball_terms(terms, ball);
    return to_integers(terms.value->array,
                       std::min(terms.value->length, static_cast<slong>(limit)));
}

void for_each_convergent(std::span<const Integer> terms,
                         const std::function<void(const Integer& h, const Integer& k)>& on) {
    Integer h2 = 0, h1 = 1, k2 = 1, k1 = 0;
    for (const Integer& a : terms) {
        Integer h = a * h1 + h2;
        Integer k = a * k1 + k2;
        // Negative terms can make k negative; the fraction is the same with both signs turned.
        if (k < 0)
            on(-h, -k);
        else
            on(h, k);
        h2 = std::move(h1);
        h1 = std::move(h);
        k2 = std::move(k1);
        k1 = std::move(k);
    }
}

} // namespace contfrac
