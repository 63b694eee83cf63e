#pragma once

// Big integers between Python and GMP, as binary: the magnitude's bytes, little-endian, through
// CPython's byte-array conversions and mpz_import / mpz_export, each linear in the size.
// Decimal text would be quadratic on both sides, and Python refuses more than 4300 digits.

#include <pybind11/pybind11.h>

#include "engine/integers/integer.hpp"

namespace contfrac {

// The integer of any object with __index__; TypeError otherwise (from Python itself).
Integer integer_from_python(pybind11::handle value);

// A new Python int.
pybind11::object python_from_integer(const Integer& value);
pybind11::object python_from_word(std::uint64_t value);

// The fraction num / den, with den > 0 and gcd(num, den) = 1 already: built without a gcd.
pybind11::object coprime_fraction(const Integer& num, const Integer& den);

} // namespace contfrac
