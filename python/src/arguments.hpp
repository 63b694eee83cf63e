#pragma once

// What each call checks before its work: the arguments read from Python, with ValueError in
// the command's words, the values quoted in them; and the memory the answer needs, with
// MemoryError before GMP is asked for it: GMP cannot recover once it has run out.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/expansions/kinds.hpp"
#include "engine/integers/integer.hpp"

namespace contfrac {

// A text quoted for a message, cut past 60 characters.
std::string quoted(const std::string& text);
// An integer quoted for a message; one too long to write cheaply named by its size.
std::string quoted(const Integer& value);

// The bytes the process may use, read once.
std::uint64_t usable_bytes();

// MemoryFailure when the work named needs more bytes than the machine can give.
void check_fits(const std::string& work, std::uint64_t bytes);

// A Python int and a list slot for each term, at the least: what a list of count terms takes.
inline constexpr std::uint64_t python_term_bytes = 36;

void check_terms_fit(const std::string& work, std::uint64_t count);

// A kind by its name, as the command's --kind takes it.
Kind kind_from_name(const std::string& name);

// An integer of at least 0.
Integer radicand(pybind11::handle value);
// An integer of at least 0 that is no square, as pell and regulator take it.
Integer non_square_radicand(pybind11::handle value);

// A count of at least 1 for the argument named, within 64 bits.
std::uint64_t count_from_python(pybind11::handle value, const std::string& name);

// Whether |n| < 2^bits, 0 included: what decides that work is small.
bool below_bits(const Integer& n, std::size_t bits);

} // namespace contfrac
