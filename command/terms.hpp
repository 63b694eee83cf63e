#pragma once

// What rational, real and convergents share: a line of terms and the convergents.

#include <cstddef>
#include <span>
#include <string_view>

#include "command/output.hpp"
#include "engine/expansions/kinds.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/reals/expansion.hpp"

namespace contfrac {

// "a_0 a_1 ... " : each term followed by one space.
void put_terms(Output& out, std::span<const Integer> terms);

// "\"terms\":[...]" and, unless only_terms, ",\"convergents\":[[h,k],...]" of the kind, the
// convergents counted to shown now and then.
void put_json_terms(Output& out, std::span<const Integer> terms, bool only_terms,
                    const Progress& shown = {}, Kind kind = Kind::regular);

// Streams the convergents h_i / k_i of the kind, each written by line(out, i, h, k).
template <class Line>
void put_convergents(Output& out, std::span<const Integer> terms, Line&& line,
                     Kind kind = Kind::regular) {
    std::size_t i = 0;
    const auto each = [&](const Integer& h, const Integer& k) {
        line(out, i++, h, k);
        flush_or_stop(out);
    };
    if (kind == Kind::regular)
        for_each_convergent(terms, each);
    else
        for_each_kind_convergent(kind, terms, each);
}

// ",\"kind\":\"nearest\"" for a kind other than regular, which adds no key.
void put_json_kind(Output& out, Kind kind);

// The first limit terms of the kind that the regular terms decide, streamed and never all held
// (a backward run of twos can outgrow memory): "a_0 a_1 ... ", or with json "\"terms\":[...]"
// and, unless only_terms, ",\"convergents\":[[h,k],...]".  Returns how many terms.
std::uint64_t put_kind_terms(Output& out, Kind kind, const RegularTerms& regular,
                             std::uint64_t limit);
void put_json_kind_terms(Output& out, Kind kind, const RegularTerms& regular, std::uint64_t limit,
                         bool only_terms, const Progress& shown = {});

// The same terms' convergents, each written by line(out, i, h, k), with k > 0.
template <class Line>
void put_kind_convergents(Output& out, Kind kind, const RegularTerms& regular, std::uint64_t limit,
                          Line&& line) {
    KindConvergent c = first_convergent(kind);
    std::size_t i = 0;
    Integer h;
    Integer k;
    for_each_kind_term(kind, regular, limit, [&](const Integer& a) {
        push_convergent(kind, c, a);
        const bool turn = c.k < 0;
        h = turn ? Integer(-c.h) : c.h;
        k = turn ? Integer(-c.k) : c.k;
        line(out, i++, h, k);
        flush_or_stop(out);
    });
}

} // namespace contfrac
