// contfrac._contfrac: the engine's calls for the package contfrac, which gives them their
// Python shape.  Inputs arrive as Python ints (any __index__), texts and (num, den) pairs;
// answers leave as ints, tuples and lists, and fractions built without a gcd.  Domain errors
// are ValueError with the command's messages, work that cannot fit in memory MemoryError,
// decided from sizes before GMP is asked for the memory where they foretell it, and else from
// an allocation that fails (work.hpp): GMP cannot be left by an exception.  Long work runs off the
// GIL and stops on Ctrl-C (work.hpp).  The calls are in integer_calls, real_calls, value_calls,
// convergents, survey_calls and diophantine_calls, by what they take; what they check in arguments;
// what crosses to Python in answers and integers.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>

#include "answers.hpp"
#include "convergents.hpp"
#include "diophantine_calls.hpp"
#include "integer_calls.hpp"
#include "integers.hpp"
#include "real_calls.hpp"
#include "survey_calls.hpp"
#include "value_calls.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

void raise_certification(const CertificationFailure& e) {
    // The exception class is defined in the Python package, so it is looked up when an error is
    // raised and not when this module loads. The instance is built by hand because it takes the
    // terms as well as the message.
    const py::object error = py::module_::import("contfrac").attr("CertificationError");
    const py::object instance = error(e.message, python_list(e.terms));
    PyErr_SetObject(error.ptr(), instance.ptr());
}

// pybind11's translators take the pointer by value.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void translate_failure(std::exception_ptr p) {
    // Exceptions of other types leave this function again, which is how pybind11 passes them on to
    // its other translators; py::value_error and error_already_set are dealt with there.
    try {
        if (p) std::rethrow_exception(p);
    } catch (const MemoryFailure& e) {
        PyErr_SetString(PyExc_MemoryError, e.message.c_str());
    } catch (const CertificationFailure& e) {
        raise_certification(e);
    }
}

} // namespace
} // namespace contfrac

PYBIND11_MODULE(_contfrac, m) {
    using namespace contfrac;
    m.doc() = "The contfrac engine; use the package contfrac, which gives these calls their shape.";
    // The project's version, as CMake's project() gives it: the one source of it.
    m.attr("version") = CONTFRAC_VERSION;
    install_module_allocators();
    py::register_exception_translator(&translate_failure);
    add_integer_calls(m);
    add_value_calls(m);
    m.def("wait_for_all_work", &wait_for_all_work, py::arg("seconds"));
    // The crossing alone, for the benchmark: an int in and its bit length out, and
    // the best time of handing back 2^bits - 1, made here beforehand.
    m.def("bit_length",
          [](py::handle n) { return mpz_sizeinbase(integer_from_python(n).get_mpz_t(), 2); });
    m.def("hand_back_seconds", [](std::size_t bits, int repeat) {
        Integer x;
        mpz_setbit(x.get_mpz_t(), bits);
        x -= 1;
        double best = 1e300;
        for (int i = 0; i < repeat; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const py::object made = python_from_integer(x);
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    });
    add_real_calls(m);
    add_convergents(m);
    add_survey_calls(m);
    add_diophantine_calls(m);
}
