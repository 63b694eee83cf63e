/*
 * Turns written expansions, given as text or as two sequences of terms, into exact values for
 * Python, and formats a quadratic irrational given as four integers. Both forms of expansion are
 * read into a WrittenExpansion and meet in value_of, which computes through run_work and converts
 * the result with exact_of back on the caller's thread. The refusals written here are ValueErrors
 * raised before that work starts.
 */
#include "value_calls.hpp"

#include <optional>
#include <string>

#include "answers.hpp"
#include "arguments.hpp"
#include "engine/expansions/kinds.hpp"
#include "engine/expansions/written_expansion.hpp"
#include "engine/reals/quadratic_irrational.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

py::object value_of(const WrittenExpansion& expansion) {
    const bool small = expansion.preperiod.size() + expansion.period.size() <= 4096;
    // The lambda copies the expansion: after Ctrl-C the job may outlive this call, and a reference
    // would dangle.
    const QuadraticIrrational x = run_work<QuadraticIrrational>(
        [expansion](const StopFlag&) { return expansion_value(expansion); }, small);
    return exact_of(x);
}

py::object value_of_text(const std::string& text, const std::string& kind_text) {
    const Kind kind = kind_from_name(kind_text);
    WrittenExpansion expansion;
    try {
        expansion = parse_written_expansion(text, kind);
    } catch (const WrittenExpansionError& e) {
        throw py::value_error(e.message + ": " + quoted(text));
    }
    if (!expansion.rule.empty())
        throw py::value_error("a value written by a rule is no quadratic irrational, which value() "
                              "returns: " +
                              quoted(text));
    return value_of(expansion);
}

// The terms before the period and the period, which keep the kind's rule (kind_fault).
py::object value_of_terms(const py::sequence& preperiod, const py::sequence& period,
                          const std::string& kind_text) {
    WrittenExpansion expansion;
    expansion.kind = kind_from_name(kind_text);
    for (const py::handle term : preperiod)
        expansion.preperiod.push_back(integer_from_python(term));
    for (const py::handle term : period)
        expansion.period.push_back(integer_from_python(term));
    // One empty sequence is accepted: without a period the expansion is finite.
    if (expansion.preperiod.empty() && expansion.period.empty())
        throw py::value_error("an expansion needs a term: '[]'");
    if (const std::optional<KindFault> fault =
            kind_fault(expansion.kind, expansion.preperiod, expansion.period)) {
        // The fault's index runs through the preperiod and on into the period: with 2 terms before
        // the period, index 3 is period[1], reported as position 4.
        const Integer& a = fault->index < expansion.preperiod.size()
                               ? expansion.preperiod[fault->index]
                               : expansion.period[fault->index - expansion.preperiod.size()];
        // The message names the term as a word would; one too long is named by its size.
        std::string message = fault->message;
        // From 4096 bits up, the text after the last ", found " is replaced by quoted(a).
        if (!below_bits(a, 4096))
            message = message.substr(0, message.rfind(", found ")) + ", found " + quoted(a);
        throw py::value_error(message + " at position " + std::to_string(fault->index + 1));
    }
    return value_of(expansion);
}

// Runs with the GIL held, without run_work; the braces convert p, b, d and q in that order.
std::string format_quadratic(py::handle p, py::handle b, py::handle d, py::handle q) {
    return format_value(QuadraticIrrational{integer_from_python(p), integer_from_python(b),
                                            integer_from_python(d), integer_from_python(q)});
}

} // namespace

void add_value_calls(py::module_& m) {
    m.def("value_of_text", &value_of_text, py::arg("text"), py::arg("kind"));
    m.def("value_of_terms", &value_of_terms, py::arg("preperiod"), py::arg("period"),
          py::arg("kind"));
    m.def("format_quadratic", &format_quadratic);
}

} // namespace contfrac
