// The terms and certified digits of a continued fraction written by a rule.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/expansions/written_expansion.hpp"
#include "engine/pell/term_product.hpp"

namespace contfrac {
namespace {

// The terms of an expansion one by one: the preperiod, then the period over and over or the
// rule's terms for k = rule_from, rule_from + 1, ...
struct TermCursor {
    const WrittenExpansion* x = nullptr;
    std::size_t at = 0; // terms passed
    std::size_t in_group = 0;
    Integer k;
};

TermCursor cursor_of(const WrittenExpansion& x) {
    return {&x, 0, 0, x.rule_from};
}

bool has_next(const TermCursor& c) {
    return c.at < c.x->preperiod.size() || !c.x->period.empty() || !c.x->rule.empty();
}

Integer next_term(TermCursor& c) {
    const WrittenExpansion& x = *c.x;
    if (c.at < x.preperiod.size()) return x.preperiod[c.at++];
    ++c.at;
    if (!x.period.empty()) {
        const Integer& a = x.period[c.in_group];
        c.in_group = (c.in_group + 1) % x.period.size();
        return a;
    }
    // An integer, as the parser checked.
    Integer a = rule_value(x.rule[c.in_group], c.k).get_num();
    if (++c.in_group == x.rule.size()) {
        c.in_group = 0;
        ++c.k;
    }
    return a;
}

// The matrix of a term: a_0 of any sign as a big integer, every later term (>= 1) as a word
// while it fits.
void push_any_term(TermProduct& product, const Integer& a, bool first) {
    if (!first && mpz_fits_ulong_p(a.get_mpz_t()) != 0)
        push_term(product, std::uint64_t{mpz_get_ui(a.get_mpz_t())});
    else
        push_term(product, a);
}

// floor(|p| 10^digits / q), q > 0.
Integer scaled(const Integer& p, const Integer& q, const Integer& power) {
    Integer x = abs(p) * power;
    mpz_fdiv_q(x.get_mpz_t(), x.get_mpz_t(), q.get_mpz_t());
    return x;
}

} // namespace

std::size_t for_each_written_term(const WrittenExpansion& expansion, std::size_t count,
                                  const std::function<void(const Integer& a)>& on) {
    TermCursor c = cursor_of(expansion);
    std::size_t n = 0;
    for (; n < count && has_next(c); ++n)
        on(next_term(c));
    return n;
}

std::string rule_digits(const WrittenExpansion& expansion, std::size_t digits, unsigned threads) {
    Integer power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, digits);
    // Every digit is decided once the bracket [p_{n-1} / q_{n-1}, p_n / q_n], of width
    // 1 / (q_n q_{n-1}), is under 10^-digits and both ends scale to the same floor: x lies
    // strictly inside, never on an end, being irrational.  The terms come in chunks of
    // doubling length, each chunk's product balanced and multiplied into the prefix's.
    const double needed_bits = static_cast<double>(digits) * 3.3219280948873623;
    if (expansion.rule.empty() && expansion.period.empty())
        throw std::invalid_argument("rule_digits: a finite expansion");
    TermCursor c = cursor_of(expansion);
    TermMatrix prefix;
    std::size_t chunk = 32;
    for (;;) {
        TermProduct product;
        product.threads = threads;
        for (std::size_t i = 0; i < chunk; ++i) {
            const bool first = c.at == 0;
            push_any_term(product, next_term(c), first);
        }
        TermMatrix next;
        multiply(next, prefix, take_product(product), threads);
        prefix = std::move(next);
        chunk = c.at;
        const double bits = static_cast<double>(mpz_sizeinbase(prefix.q.get_mpz_t(), 2) +
                                                mpz_sizeinbase(prefix.q_before.get_mpz_t(), 2));
        if (bits < needed_bits) continue;
        // Both ends on one side of 0: the cylinder of a_0, ..., a_n never holds 0 inside.
        if ((prefix.p < 0 && prefix.p_before > 0) || (prefix.p > 0 && prefix.p_before < 0))
            continue;
        const Integer low = scaled(prefix.p, prefix.q, power);
        if (low != scaled(prefix.p_before, prefix.q_before, power)) continue;
        std::string whole = low.get_str();
        if (whole.size() <= digits) whole.insert(0, digits + 1 - whole.size(), '0');
        std::string out;
        if (prefix.p < 0 || prefix.p_before < 0) out += '-';
        out += whole.substr(0, whole.size() - digits);
        if (digits > 0) out += "." + whole.substr(whole.size() - digits);
        return out;
    }
}

} // namespace contfrac
