#include "survey_calls.hpp"

#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "engine/survey/survey.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

// An end of a range as a word; beyond 64 bits it is out of the kernel's reach whatever it is,
// and the engine names the ranges it refuses within them.
std::uint64_t range_end(py::handle value) {
    const Integer n = integer_from_python(value);
    if (sgn(n) < 0 || !below_bits(n, 64))
        throw py::value_error("out of reach: a survey takes 2 <= a <= b < 2^62, found " +
                              quoted(n));
    return mpz_get_ui(n.get_mpz_t());
}

// The work of a survey and the refusals of its summaries, raised as ValueError.
template <class Work>
auto refusing(Work work) {
    try {
        return work();
    } catch (const SurveyError& e) {
        throw py::value_error(e.what());
    }
}

std::vector<Survey> parsed(const std::vector<std::string>& texts) {
    std::vector<Survey> parts;
    parts.reserve(texts.size());
    for (const std::string& text : texts)
        parts.push_back(parse_survey_json(text));
    return parts;
}

// The summary of first..last as JSON.  Threads 0: every usable core.  A thousand n below
// 2^16, of periods of a few hundred at most, are some 10^5 steps, a millisecond: they run on
// the caller's thread.
std::string survey(py::handle first_value, py::handle last_value, unsigned threads) {
    const std::uint64_t first = range_end(first_value);
    const std::uint64_t last = range_end(last_value);
    const bool small = last >= first && last - first < 1024 && last < (std::uint64_t{1} << 16);
    return refusing([&] {
        return run_work<std::string>(
            [first, last, threads, small](const StopFlag& flag) {
                SurveyWork work;
                work.threads = small ? 1U : threads;
                work.stop = &flag.stop;
                try {
                    return survey_json(survey_range(first, last, work));
                } catch (const SurveyStopped&) {
                    throw Stopped{};
                }
            },
            small);
    });
}

} // namespace

void add_survey_calls(py::module_& m) {
    m.def("survey", &survey, py::arg("first"), py::arg("last"), py::arg("threads"));
    // The summaries' merge, off the GIL: a summary of a long range holds some 10^4 period
    // lengths.
    m.def(
        "merge_surveys",
        [](const std::vector<std::string>& texts) {
            const py::gil_scoped_release release;
            return refusing([&] { return survey_json(merge_surveys(parsed(texts))); });
        },
        py::arg("texts"));
    // A summary read and written again: the text the command writes, or ValueError.
    m.def(
        "survey_json",
        [](const std::string& text) {
            const py::gil_scoped_release release;
            return refusing([&] { return survey_json(parse_survey_json(text)); });
        },
        py::arg("text"));
    m.def(
        "survey_text",
        [](const std::string& text) {
            const py::gil_scoped_release release;
            return refusing([&] { return survey_text(parse_survey_json(text)); });
        },
        py::arg("text"));
}

} // namespace contfrac
