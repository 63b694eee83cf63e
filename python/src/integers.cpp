#include "integers.hpp"

#include <climits>
#include <cstdint>
#include <vector>

namespace py = pybind11;

namespace contfrac {
namespace {

// Words of 64 bits, least significant first, in the machine's order: what both sides read
// and write fastest.
constexpr std::size_t word_bytes = 8;

} // namespace

Integer integer_from_python(py::handle value) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long small = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow == 0) {
        if (small == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
        Integer result;
        mpz_set_si(result.get_mpz_t(), static_cast<long>(small));
        return result;
    }
    const bool negative = overflow < 0;
    py::object magnitude = index;
    if (negative) {
        magnitude = py::reinterpret_steal<py::object>(PyNumber_Absolute(index.ptr()));
        if (!magnitude) throw py::error_already_set();
    }
    const std::size_t bits = _PyLong_NumBits(magnitude.ptr());
    if (bits == static_cast<std::size_t>(-1)) throw py::error_already_set();
    const std::size_t words = (bits + 63) / 64;
    std::vector<std::uint64_t> buffer(words);
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
#if PY_VERSION_HEX >= 0x030D0000
    const int status = _PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(magnitude.ptr()), bytes,
                                           words * word_bytes, 1, 0, 1);
#else
    const int status = _PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(magnitude.ptr()), bytes,
                                           words * word_bytes, 1, 0);
#endif
    if (status != 0) throw py::error_already_set();
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");
    Integer result;
    mpz_import(result.get_mpz_t(), words, -1, word_bytes, 0, 0, buffer.data());
    if (negative) mpz_neg(result.get_mpz_t(), result.get_mpz_t());
    return result;
}

py::object python_from_integer(const Integer& value) {
    if (value.fits_slong_p())
        return py::reinterpret_steal<py::object>(PyLong_FromLong(value.get_si()));
    const std::size_t words = (mpz_sizeinbase(value.get_mpz_t(), 2) + 63) / 64;
    std::vector<std::uint64_t> buffer(words);
    std::size_t written = 0;
    mpz_export(buffer.data(), &written, -1, word_bytes, 0, 0, value.get_mpz_t());
    auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    py::object result =
        py::reinterpret_steal<py::object>(_PyLong_FromByteArray(bytes, written * word_bytes, 1, 0));
    if (!result) throw py::error_already_set();
    if (sgn(value) < 0) {
        result = py::reinterpret_steal<py::object>(PyNumber_Negative(result.ptr()));
        if (!result) throw py::error_already_set();
    }
    return result;
}

py::object python_from_word(std::uint64_t value) {
    return py::reinterpret_steal<py::object>(PyLong_FromUnsignedLongLong(value));
}

py::object coprime_fraction(const Integer& num, const Integer& den) {
    // Fraction._from_coprime_ints from Python 3.12 on; before it, the same by hand: an empty
    // Fraction from Fraction.__new__ (0 / 1 on its fast path for an int) given its two slots.
    // Held for the life of the process: never released after the interpreter is gone.
    static const py::object& fraction =
        *new py::object(py::module_::import("fractions").attr("Fraction"));
    static const py::object& from_coprime =
        *new py::object(py::getattr(fraction, "_from_coprime_ints", py::none()));
    if (!from_coprime.is_none())
        return from_coprime(python_from_integer(num), python_from_integer(den));
    py::object result = fraction.attr("__new__")(fraction);
    py::setattr(result, "_numerator", python_from_integer(num));
    py::setattr(result, "_denominator", python_from_integer(den));
    return result;
}

} // namespace contfrac
