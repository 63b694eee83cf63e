#include "convergents.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "engine/expansions/kinds.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

// h_i / k_i of the terms as they come, from any iterable: h_i = a_i h_{i-1} + e h_{i-2} with
// e = -1 for backward terms and 1 otherwise, and the same for k, from h_{-1} = 1, h_{-2} = 0,
// k_{-1} = 0, k_{-2} = e.  Two consecutive convergents have h_i k_{i-1} - h_{i-1} k_i = +-1,
// so each is in lowest terms.  Terms of another kind keep its rule, checked on the last three
// terms: the rule binds each term after the first and each pair after the first term.
struct Convergents {
    py::object terms;
    Kind kind = Kind::regular;
    KindConvergent c;
    std::vector<Integer> last; // the last terms, at most three, for the kind's rule
    std::uint64_t index = 0;
};

// Raised once an allocation has failed, GMP's or Python's, with the convergents computed so far
// intact: the failed one is not counted.
[[noreturn]] void convergents_out_of_memory(std::uint64_t i) {
    throw MemoryFailure{"convergents ran out of memory at convergent " + std::to_string(i)};
}

py::object next_convergent(Convergents& c) {
    restore_module_reserve();
    if (!c.terms) throw py::stop_iteration(); // cleared by the collector
    const py::object term = py::reinterpret_steal<py::object>(PyIter_Next(c.terms.ptr()));
    if (!term) {
        if (PyErr_Occurred() != nullptr) throw py::error_already_set();
        throw py::stop_iteration();
    }
    const Integer a = integer_from_python(term);
    const std::uint64_t i = c.index++;
    if (c.kind != Kind::regular) {
        if (c.last.size() == 3) c.last.erase(c.last.begin());
        c.last.push_back(a);
        if (const std::optional<KindFault> fault = kind_fault(c.kind, c.last, {}))
            throw py::value_error(fault->message + " at a_" +
                                  std::to_string(i + 1 - c.last.size() + fault->index));
    }
    push_convergent(c.kind, c.c, a);
    if (memory_ran_out()) convergents_out_of_memory(i);
    if (sgn(c.c.k) == 0)
        throw py::value_error("convergent " + std::to_string(i) +
                              " has the denominator 0: " + quoted(c.c.h) + "/0");
    try {
        if (sgn(c.c.k) < 0) return coprime_fraction(-c.c.h, -c.c.k);
        return coprime_fraction(c.c.h, c.c.k);
    } catch (const py::error_already_set& e) {
        if (!e.matches(PyExc_MemoryError)) throw;
        convergents_out_of_memory(i);
    }
}

// The collector's view of an iterator: it holds its terms' iterator, which may hold it.
int traverse_convergents(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    const py::detail::value_and_holder held = instance->get_value_and_holder(nullptr, false);
    if (held && held.holder_constructed()) Py_VISIT(held.value_ptr<Convergents>()->terms.ptr());
    return 0;
}

int clear_convergents(PyObject* self) {
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    const py::detail::value_and_holder held = instance->get_value_and_holder(nullptr, false);
    if (held && held.holder_constructed()) held.value_ptr<Convergents>()->terms = py::object();
    return 0;
}

} // namespace

void add_convergents(py::module_& m) {
    py::class_<Convergents>(m, "Convergents", py::custom_type_setup([](PyHeapTypeObject* heap) {
                                heap->ht_type.tp_flags |= Py_TPFLAGS_HAVE_GC;
                                heap->ht_type.tp_traverse = traverse_convergents;
                                heap->ht_type.tp_clear = clear_convergents;
                            }))
        .def(py::init([](const py::iterable& terms, const std::string& kind) {
                 Convergents c;
                 c.kind = kind_from_name(kind);
                 c.c = first_convergent(c.kind);
                 c.terms = py::iter(terms);
                 return c;
             }),
             py::arg("terms"), py::arg("kind"))
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &next_convergent);
}

} // namespace contfrac
