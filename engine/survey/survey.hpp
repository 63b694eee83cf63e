#pragma once

// Surveys of sqrt(n) over ranges of n: how the period T is distributed, how often
// x^2 - n y^2 = -1 is solvable (T odd), over all n and over the n for which -1 is a norm
// everywhere locally, and which n set records of T and of the regulator.
//
// The folder survey/ holds the summary of a survey, its merge, its JSON and its text, and the
// kernel that walks each n to the centre of its period on machine words.  It uses pell/ for
// the n whose regulator the kernel's floating-point bound cannot place.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace contfrac {

// The machine-word kernel serves every n below this: there P, Q < 2 sqrt(n) < 2^32.
inline constexpr std::uint64_t survey_limit = std::uint64_t{1} << 62U;

struct SurveyRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive
    friend bool operator==(const SurveyRange&, const SurveyRange&) = default;
};

struct PeriodRecord {
    std::uint64_t n = 0;
    std::uint64_t period = 0;
    friend bool operator==(const PeriodRecord&, const PeriodRecord&) = default;
};

// R = ln(x + y sqrt n) for the unit at the end of the first period, x^2 - n y^2 = +-1,
// written to 15 significant digits, rounded to nearest from a certified enclosure.
struct RegulatorRecord {
    std::uint64_t n = 0;
    std::string regulator;
    friend bool operator==(const RegulatorRecord&, const RegulatorRecord&) = default;
};

// The summary of a survey over the non-square n of its ranges.  Eligible n are squarefree
// with no prime factor = 3 (mod 4).  Records are the n whose value exceeds that of every
// smaller n of the ranges, in increasing n.
struct Survey {
    std::vector<SurveyRange> ranges; // increasing, disjoint, adjacent ones merged
    std::uint64_t radicands = 0;
    std::uint64_t period_sum = 0;
    std::uint64_t odd_periods = 0;
    std::uint64_t eligible = 0;
    std::uint64_t eligible_odd = 0;
    std::map<std::uint64_t, std::uint64_t> histogram; // T -> how many n
    std::vector<PeriodRecord> period_records;
    std::vector<RegulatorRecord> regulator_records;
    friend bool operator==(const Survey&, const Survey&) = default;
};

// A range refused, a summary that does not parse, ranges that overlap: what() says which.
struct SurveyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SurveyWork {
    unsigned threads = 0; // 0: every core usable
    // Called now and then from one thread with how many n of the range are done.
    std::function<void(std::uint64_t done)> progress;
    // Set to stop: the survey then throws SurveyStopped.
    const std::atomic<bool>* stop = nullptr;
    // Called now and then from one thread with the summary of what is done so far (its
    // ranges may have gaps), for checkpoints: once checkpoint_every has passed since the last.
    std::function<void(const Survey& so_far)> checkpoint;
    std::chrono::milliseconds checkpoint_every{2000};
};

struct SurveyStopped : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The survey of first..last, 2 <= first <= last < survey_limit, else SurveyError.  The
// ranges already in done (a checkpoint of this range) are not walked again.
Survey survey_range(std::uint64_t first, std::uint64_t last, const SurveyWork& work = {},
                    const Survey& done = {});

// The summary of the union; SurveyError naming both ranges where two overlap.  The result is
// the same whatever the order of parts and however the ranges were split.
Survey merge_surveys(const std::vector<Survey>& parts);

// One JSON object with exactly the keys ranges, radicands, period_sum, odd_periods, eligible,
// eligible_odd, histogram, period_records and regulator_records; and back.  The parser
// refuses anything else (SurveyError), and checks that the summary is consistent.
std::string survey_json(const Survey& survey);
Survey parse_survey_json(std::string_view text);

// The short readable summary: counts, proportions, the ten longest periods, the records.
std::string survey_text(const Survey& survey);

} // namespace contfrac
