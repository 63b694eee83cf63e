#pragma once

// What rational, real and convergents share: a line of terms and the convergents.

#include <cstddef>
#include <span>
#include <string_view>

#include "command/output.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/reals/expansion.hpp"

namespace contfrac {

// "a_0 a_1 ... " : each term followed by one space.
void put_terms(Output& out, std::span<const Integer> terms);

// "\"terms\":[...]" and, unless only_terms, ",\"convergents\":[[h,k],...]", the convergents
// counted to shown now and then.
void put_json_terms(Output& out, std::span<const Integer> terms, bool only_terms,
                    const Progress& shown = {});

// Streams the convergents h_i / k_i, each written by line(out, i, h, k).
template <class Line>
void put_convergents(Output& out, std::span<const Integer> terms, Line&& line) {
    std::size_t i = 0;
    for_each_convergent(terms, [&](const Integer& h, const Integer& k) {
        line(out, i++, h, k);
        flush_or_stop(out);
    });
}

} // namespace contfrac
