#pragma once

// What rational, real, root and convergents share: a line of terms and the convergents, of
// terms held or of a kind's terms streamed off regular ones; and the line of a period.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "command/output.hpp"
#include "engine/expansions/kinds.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/reals/expansion.hpp"

namespace contfrac {

// Terms to write: held ones of the kind, or the first limit terms of the kind that regular
// terms decide, streamed and never all held (a backward run of twos can outgrow memory).
struct TermsToWrite {
    Kind kind = Kind::regular;
    std::span<const Integer> held;
    const RegularTerms* regular = nullptr;
    std::uint64_t limit = UINT64_MAX;
};

inline TermsToWrite held_terms(std::span<const Integer> terms, Kind kind = Kind::regular) {
    return {kind, terms, nullptr, UINT64_MAX};
}

inline TermsToWrite terms_read_off(Kind kind, const RegularTerms& regular,
                                   std::uint64_t limit = UINT64_MAX) {
    return {kind, {}, &regular, limit};
}

void for_each_term(const TermsToWrite& terms, const std::function<void(const Integer& a)>& on);

// The convergents h_i / k_i by the kind's recurrence, with k_i >= 0.
void for_each_convergent(const TermsToWrite& terms,
                         const std::function<void(const Integer& h, const Integer& k)>& on);

// "a_0 a_1 ... " : each term followed by one space.
void put_terms(Output& out, const TermsToWrite& terms);

// "\"terms\":[...]" and, unless only_terms, ",\"convergents\":[[h,k],...]", the convergents
// counted to shown now and then.
void put_json_terms(Output& out, const TermsToWrite& terms, bool only_terms,
                    const Progress& shown = {});

// Streams the convergents, each written by line(out, i, h, k).
template <class Line>
void put_convergents(Output& out, const TermsToWrite& terms, Line&& line) {
    std::size_t i = 0;
    for_each_convergent(terms, [&](const Integer& h, const Integer& k) {
        line(out, i++, h, k);
        flush_or_stop(out);
    });
}

// ",\"kind\":\"nearest\"" for a kind other than regular, which adds no key.
void put_json_kind(Output& out, Kind kind);

// A pre-period and a period as they stream: "a, " a term before the period, then "( " and
// "a " a term of it; or the JSON arrays, the period's opened by period_opening, as
// "],\"period\":[".  The caller writes what comes before and after.
struct PeriodLine {
    Output& out;
    bool json;
    std::string_view period_opening;
    bool in_period = false;
    bool first = true;
};

void put_period_term(PeriodLine& line, const Integer& a, bool periodic);

} // namespace contfrac
