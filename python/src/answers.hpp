#pragma once

// Answers on their way to Python: terms held as the engine gives them, most of them words,
// made into Python's ints only with the GIL held; and an exact value as the package reads it.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expansions/kinds.hpp"
#include "engine/integers/integer.hpp"
#include "engine/reals/quadratic_irrational.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace contfrac {

// Terms as the engine gives them, most of them words: a list of a few million terms of pi
// is held in 8 bytes a term until Python's ints are made.
struct TermBuffer {
    std::vector<std::int64_t> words;
    std::vector<std::size_t> big_at; // increasing positions of the terms beyond a word
    std::vector<Integer> bigs;
};

void push_term(TermBuffer& buffer, const Integer& a);
void push_term(TermBuffer& buffer, std::uint64_t a);

inline std::size_t term_count(const TermBuffer& buffer) {
    return buffer.words.size();
}

// The terms held, each an integer.
std::vector<Integer> integers_of(const TermBuffer& buffer);

// The terms as a tuple or a list, made with the GIL held.
template <class Sequence>
Sequence python_terms(const TermBuffer& buffer) {
    Sequence out(buffer.words.size());
    std::size_t next_big = 0;
    for (std::size_t i = 0; i < buffer.words.size(); ++i) {
        pybind11::object term;
        if (next_big < buffer.big_at.size() && buffer.big_at[next_big] == i)
            term = python_from_integer(buffer.bigs[next_big++]);
        else
            term =
                pybind11::reinterpret_steal<pybind11::object>(PyLong_FromLongLong(buffer.words[i]));
        out[i] = std::move(term);
    }
    return out;
}

pybind11::list python_list(const std::vector<Integer>& terms);

// The first limit terms of the kind that the regular terms decide, or all of them; each
// counted against the memory for the work named before it is held.
TermBuffer kind_terms(Kind kind, const RegularTerms& regular, std::uint64_t limit,
                      const StopFlag& flag, const std::string& work);

// ("rational", num, den), ("quadratic", p, b, d, q) or None: the exact value when one is known.
pybind11::object exact_of(const QuadraticIrrational& x);

} // namespace contfrac
