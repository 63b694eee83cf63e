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

// An int's own digits: PyLong_SHIFT bits in each word of a digit, least significant first.
// Python 3.12 moved them into long_value.
digit* digits_of(PyLongObject* value) {
#if PY_VERSION_HEX >= 0x030C0000
    return value->long_value.ob_digit;
#else
    return value->ob_digit;
#endif
}

py::object python_from_integer(const Integer& value) {
    if (value.fits_slong_p())
        return py::reinterpret_steal<py::object>(PyLong_FromLong(value.get_si()));
    // ceil(bits / PyLong_SHIFT) digits: the most significant is not 0, as CPython requires.
    const std::size_t count =
        (mpz_sizeinbase(value.get_mpz_t(), 2) + PyLong_SHIFT - 1) / PyLong_SHIFT;
    PyLongObject* made = _PyLong_New(static_cast<Py_ssize_t>(count));
    if (made == nullptr) throw py::error_already_set();
    py::object result = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(made));
    // The limbs re-cut into digits, the bits left over from one limb joined to the next:
    // mpz_export's nails take several times as long.  Only the last limb can hold more digits
    // than are wanted, all of them 0.
    digit* out = digits_of(made);
    const mp_limb_t* limbs = mpz_limbs_read(value.get_mpz_t());
    const std::size_t size = mpz_size(value.get_mpz_t());
    constexpr int limb_bits = GMP_NUMB_BITS;
    std::uint64_t left = 0; // the bits of the limbs before, fewer than PyLong_SHIFT of them
    int held = 0;
    std::size_t done = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint64_t limb = limbs[i];
        const bool last = i + 1 == size;
        if (last && done == count) break;
        out[done++] = static_cast<digit>((left | (limb << held)) & PyLong_MASK);
        int used = PyLong_SHIFT - held;
        for (; limb_bits - used >= PyLong_SHIFT; used += PyLong_SHIFT) {
            if (last && done == count) break;
            out[done++] = static_cast<digit>((limb >> used) & PyLong_MASK);
        }
        held = limb_bits - used;
        left = held > 0 ? limb >> used : 0;
    }
    if (done < count) out[done++] = static_cast<digit>(left);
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
