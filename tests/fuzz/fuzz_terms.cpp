// libFuzzer target: the reader of written continued fractions on arbitrary text.  A text it
// accepts prints in the bracket form, which reads back to the same expansion with every term
// after the first positive and the period non-empty if present; a text it refuses throws its
// own error and nothing else.  A short one's exact value expands, by its reduced complete
// quotients, into terms of the same value.  Read as a nearest or backward expansion, an accepted
// text keeps that kind's rule, and its value's own expansion of the kind, read off the regular
// one, has the same value.  A text ended by a rule reads back the same too, its first terms
// are integers >= 1 after the first, and a short one's decimals are those its convergents
// bracket.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expansions/kinds.hpp"
#include "engine/expansions/written_expansion.hpp"

namespace {

bool well_formed(const contfrac::WrittenExpansion& x) {
    for (std::size_t i = 1; i < x.preperiod.size(); ++i)
        if (x.preperiod[i] <= 0) return false;
    for (const contfrac::Integer& b : x.period)
        if (b <= 0) return false;
    if (!x.rule.empty() && !x.period.empty()) return false;
    bool first = true, positive = true;
    contfrac::for_each_written_term(x, 64, [&](const contfrac::Integer& a) {
        if (!first && a <= 0) positive = false;
        first = false;
    });
    return positive && (!x.preperiod.empty() || !x.period.empty() || !x.rule.empty());
}

// The decimals of a rule's value and the convergents of 40 and 41 terms both hold the value:
// their intervals meet, a check from the terms alone.
void check_rule_digits(const contfrac::WrittenExpansion& x) {
    std::vector<contfrac::Integer> terms;
    contfrac::for_each_written_term(x, 41, [&](const contfrac::Integer& a) { terms.push_back(a); });
    contfrac::Integer p = 1, p_before = 0, q = 0, q_before = 1;
    mpq_class low, high;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const contfrac::Integer h = terms[i] * p + p_before, k = terms[i] * q + q_before;
        p_before = p;
        q_before = q;
        p = h;
        q = k;
        if (i == terms.size() - 2) low = mpq_class(p, q);
    }
    high = mpq_class(p, q);
    low.canonicalize();
    high.canonicalize();
    if (low > high) std::swap(low, high);
    const std::string printed = contfrac::rule_digits(x, 8);
    const bool negative = printed.front() == '-';
    const std::string magnitude = negative ? printed.substr(1) : printed;
    const std::size_t point = magnitude.find('.');
    mpq_class t(contfrac::Integer(magnitude.substr(0, point) + magnitude.substr(point + 1), 10),
                contfrac::Integer(100000000));
    t.canonicalize();
    // |x| in [t, t + 10^-8], x between low and high: the two intervals meet.
    const mpq_class unit(1, 100000000);
    const mpq_class from = negative ? mpq_class(-t - unit) : t;
    const mpq_class to = negative ? mpq_class(-t) : mpq_class(t + unit);
    if (high < from || low > to) std::abort();
}

// The kind's expansion of x, finite or periodic, read off its regular terms.
contfrac::WrittenExpansion kind_expansion(const contfrac::QuadraticIrrational& x,
                                          contfrac::Kind kind) {
    const contfrac::RegularTerms regular = contfrac::regular_terms_of(x);
    contfrac::WrittenExpansion out;
    out.kind = kind;
    if (regular.period == 0) {
        contfrac::for_each_kind_term(kind, regular, UINT64_MAX, [&](const contfrac::Integer& a) {
            out.preperiod.push_back(a);
        });
        return out;
    }
    // A backward period can be long: only a short one is held.
    if (contfrac::kind_shape(kind, regular).period > 4096) return out;
    contfrac::for_each_kind_periodic_term(kind, regular,
                                          [&](const contfrac::Integer& a, bool periodic) {
                                              (periodic ? out.period : out.preperiod).push_back(a);
                                          });
    return out;
}

void check_kind(std::string_view text, contfrac::Kind kind) {
    contfrac::WrittenExpansion parsed;
    try {
        parsed = contfrac::parse_written_expansion(text, kind);
    } catch (const contfrac::WrittenExpansionError& e) {
        if (e.message.empty()) std::abort();
        return;
    }
    if (parsed.kind != kind || contfrac::kind_fault(kind, parsed.preperiod, parsed.period))
        std::abort();
    if (text.size() > 48) return;
    const contfrac::QuadraticIrrational x = contfrac::expansion_value(parsed);
    const contfrac::WrittenExpansion own = kind_expansion(x, kind);
    if (own.preperiod.empty() && own.period.empty()) return;
    if (contfrac::expansion_value(own) != x) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_kind(text, contfrac::Kind::nearest);
    check_kind(text, contfrac::Kind::backward);
    contfrac::WrittenExpansion parsed;
    try {
        parsed = contfrac::parse_written_expansion(text);
    } catch (const contfrac::WrittenExpansionError& e) {
        if (e.message.empty()) std::abort();
        return 0;
    }
    if (!well_formed(parsed)) std::abort();
    if (contfrac::parse_written_expansion(contfrac::print_written_expansion(parsed)) != parsed)
        std::abort();
    if (!parsed.rule.empty()) {
        if (size <= 48) check_rule_digits(parsed);
        return 0;
    }
    // Short texts keep the discriminant small enough to factor at once.
    if (size <= 48) {
        const contfrac::QuadraticIrrational x = contfrac::expansion_value(parsed);
        const contfrac::PeriodicTerms terms = contfrac::periodic_terms(x);
        if (contfrac::expansion_value({terms.preperiod, terms.period}) != x) std::abort();
    }
    return 0;
}
