// Surveys in the engine: the regulator rounded once and ordered exactly, the summary's JSON and
// what its parser refuses, merges whatever the split, resuming from a checkpoint, and the stop.

#include "engine/survey/survey.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pell/regulator.hpp"

namespace {

using contfrac::merge_surveys;
using contfrac::parse_survey_json;
using contfrac::Survey;
using contfrac::survey_json;
using contfrac::survey_range;
using contfrac::SurveyError;

// A text the parser takes yields "accepted", a word that contains none of the messages the refusal
// table looks for, so a broken summary let through fails its case by name. Only SurveyError is
// caught: an exception of another type leaves the helper and fails the whole test.
std::string error_of(const std::string& text) {
    try {
        parse_survey_json(text);
    } catch (const SurveyError& e) {
        return e.what();
    }
    return "accepted";
}

// Replaces the first occurrence only. When the wanted piece is absent the text comes back
// unchanged and a failure is recorded with that piece, so a change in the summary's format or
// figures shows up here and not as a case that quietly tests an unbroken summary.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// 583 has R = 16.64040029791785001...: its 18 digits end in 500, which rounded again to 15
// to even would give ...178.  6 and 24 share the unit 5 + 2 sqrt 6, 583 and 2332 theirs too.
TEST(SurveyRegulator, RoundsOnceAndOrdersExactly) {
    EXPECT_EQ(contfrac::regulator_digits(2, 15), "0.881373587019543");
    EXPECT_EQ(contfrac::regulator_digits(583, 15), "16.6404002979179");
    // Two routes to the same 18 digits, the survey's own and the one behind pell_size, must agree
    // to the last character.
    EXPECT_EQ(contfrac::regulator_digits(61, 18), contfrac::pell_size(61).regulator);
    struct Case {
        unsigned long n, m;
        int sign;
    };
    // The sign is that of R(n) against R(m). For 2 and 8 the units are 1 + sqrt 2 and 3 + sqrt 8 =
    // (1 + sqrt 2)^2, so R doubles and the answer is -1, and the swapped pair must give 1. 7 and
    // 63 share 8 + 3 sqrt 7, hence 0. For 94 and 61 the larger radicand also has the larger R,
    // about 15.27 against 10.99.
    for (const Case c : {Case{6, 24, 0}, Case{583, 2332, 0}, Case{7, 63, 0}, Case{2, 8, -1},
                         Case{8, 2, 1}, Case{3, 12, -1}, Case{94, 61, 1}}) {
        EXPECT_EQ(contfrac::compare_regulators(c.n, c.m), c.sign) << c.n << " " << c.m;
    }
}

TEST(SurveyJson, RoundTripsAndRefusesWhatIsNotAWholeSummary) {
    const Survey s = survey_range(2, 100);
    const std::string text = survey_json(s);
    EXPECT_EQ(parse_survey_json(text), s);
    // Space around the object is accepted but not kept: writing the parsed summary again gives the
    // same bytes as the first writing.
    EXPECT_EQ(survey_json(parse_survey_json(" \n" + text + "\n")), text);
    // Keys in another order, as a tool may write them, read the same.
    std::string reordered = replaced(text, "{\"ranges\":[[2,100]],", "{");
    // The ranges were cut from the front and go back just before the closing brace, which must be
    // the last character of the text for size() - 1 to be the right place.
    reordered.insert(reordered.size() - 1, ",\"ranges\":[[2,100]]");
    EXPECT_EQ(parse_survey_json(reordered), s);

    struct Case {
        std::string text;
        std::string message;
    };
    // Each case breaks one rule, and the figures follow from 2..100: 99 integers less the 9
    // squares 4 to 100 leave 90 radicands. Lowering "2":29 by one makes the histogram count 89.
    // [9,4] names a square, and [2,50],[51,100] touch, so they should have been written as one
    // range. 18446744073709551616 is 2^64, one more than 64 bits hold. Both ends of the period
    // records are held too: dropping [2,1] or the last one, [94,16], is refused.
    const std::vector<Case> cases = {
        {text.substr(0, text.size() - 1), "ends early"},
        {text.substr(0, text.find("\"histogram\"") + 15), "ends early"},
        {"", "ends early"},
        {text + "x", "text after the summary"},
        {"[1,2]", "not a JSON object"},
        {"{\"n\":2,\"period\":1}", "unknown key 'n'"},
        {replaced(text, "\"radicands\":90", "\"radicands\":91"), "where the ranges hold 90"},
        {replaced(text, "\"2\":29", "\"2\":28"), "histogram does not count"},
        {replaced(text, "\"period_sum\":398", "\"period_sum\":399"), "period_sum"},
        {replaced(text, "\"odd_periods\":20", "\"odd_periods\":21"), "odd_periods"},
        {replaced(text, "\"eligible_odd\":19", "\"eligible_odd\":21"), "eligible counts"},
        {replaced(text, "[7,4],[13,5]", "[13,5],[7,4]"), "not in increasing n"},
        {replaced(text, "[7,4]", "[9,4]"), "not a radicand"},
        {replaced(text, "[[2,100]]", "[[2,100],[50,60]]"), "are not increasing, apart"},
        {replaced(text, "[[2,100]]", "[[2,50],[51,100]]"), "are not increasing, apart"},
        {replaced(text, "[[2,100]]", "[[2,4611686018427387904]]"), "not within"},
        {replaced(text, "\"0.881373587019543\"", "\"0.88137358701954\""), "15 significant"},
        {replaced(text, "\"0.881373587019543\"", "0.881373587019543"), "not a string"},
        {replaced(text, "[3,\"1.31695789692482\"],[5,\"1.44363547517881\"]",
                  "[3,\"1.44363547517881\"],[5,\"1.31695789692482\"]"),
         "not increasing"},
        {replaced(text, "[2,1],", ""), "records do not start"},
        {replaced(text, ",[94,16]", ""), "records do not start"},
        {replaced(text, "\"eligible\":20,", ""), "no key 'eligible'"},
        {replaced(text, "\"eligible\":20,", "\"eligible\":20,\"eligible\":20,"), "twice"},
        {replaced(text, "\"radicands\":90", "\"radicands\":90.0"), "not a whole number"},
        {replaced(text, "\"radicands\":90", "\"radicands\":-90"), "not a whole number"},
        {replaced(text, "\"radicands\":90", "\"radicands\":18446744073709551616"), "64 bits"},
        {replaced(text, "\"1\":9", "\"01\":9"), "is not a period"},
        {replaced(text, "\"ranges\"", "\"ran\\u0000ges\""), "unknown key"},
        {std::string(100, '[') + std::string(100, ']'), "nested too deeply"},
        {"{\"ranges\":\"\\ud800\"}", "lone high surrogate"},
    };
    // The message is matched by a fragment, so its wording may grow around it; the input is cut to
    // 200 characters to keep a failure readable.
    for (const Case& c : cases) {
        const std::string message = error_of(c.text);
        EXPECT_NE(message.find(c.message), std::string::npos)
            << "input: " << c.text.substr(0, 200) << "\nmessage: " << message;
    }
}

// The summary of one survey over the whole, whatever the split and the order of the parts:
// splits at a square (a part without a radicand), inside a run of records, at every thousand.
TEST(SurveyMerge, EqualsOneSurveyWhateverTheSplit) {
    const std::uint64_t last = 6000;
    const std::string whole = survey_json(survey_range(2, last));
    // Each cut is the first number of a new part. {3, 4, 5} gives 2..2, 3..3, 4..4 and 5..6000,
    // where 4..4 holds only a square; the empty list gives a single part, which merging must leave
    // as it is.
    const std::vector<std::vector<std::uint64_t>> splits = {{},
                                                            {3, 4, 5},
                                                            {94, 95},
                                                            {1000, 2000, 3000, 4000, 5000},
                                                            {2, 3, 7, 13},
                                                            {5999, 6000},
                                                            {35, 36, 37, 1023, 1024, 1025}};
    for (const std::vector<std::uint64_t>& cuts : splits) {
        std::vector<Survey> parts;
        std::uint64_t first = 2;
        for (const std::uint64_t cut : cuts) {
            // The split that begins with 2 would otherwise ask for 2..1, a reversed range, which
            // survey_range refuses.
            if (cut > first) parts.push_back(survey_range(first, cut - 1));
            first = cut;
        }
        parts.push_back(survey_range(first, last));
        // std::next_permutation returns false once it wraps round to the sorted order, so the loop
        // below sees every order only if it starts from the sorted one. Sorting and permuting must
        // use the same comparison. It reads ranges.front(), so each part needs a range, even one
        // without a radicand.
        std::sort(parts.begin(), parts.end(), [](const Survey& a, const Survey& b) {
            return a.ranges.front().first < b.ranges.front().first;
        });
        // Up to four parts are tried in all their orders, at most 24. Larger splits run the body
        // once, in increasing order, since seven parts alone would take 5040 merges.
        do {
            EXPECT_EQ(survey_json(merge_surveys(parts)), whole) << "parts " << parts.size();
        } while (parts.size() <= 4 && std::next_permutation(parts.begin(), parts.end(),
                                                            [](const Survey& a, const Survey& b) {
                                                                return a.ranges.front().first <
                                                                       b.ranges.front().first;
                                                            }));
        // The parts are in increasing order here in both cases, either never permuted or wrapped
        // round, so this is the fully decreasing order.
        std::reverse(parts.begin(), parts.end());
        EXPECT_EQ(survey_json(merge_surveys(parts)), whole);
    }
}

TEST(SurveyMerge, KeepsGapsFiltersRecordsAndRefusesOverlaps) {
    // 24 ties 6 exactly: no record.  46's T = 12 is beaten by 94's T = 16 before it only
    // once 94 is merged in front of it, which it cannot be: records filter forward.
    const Survey six = survey_range(6, 6);
    const Survey twenty_four = survey_range(24, 24);
    // The parts are passed with the larger one first, so the merge has to order them by range
    // before it can decide which record came earlier.
    const Survey tied = merge_surveys({twenty_four, six});
    EXPECT_EQ(tied.ranges, (std::vector<contfrac::SurveyRange>{{6, 6}, {24, 24}}));
    ASSERT_EQ(tied.regulator_records.size(), 1U);
    EXPECT_EQ(tied.regulator_records.front().n, 6U);
    // The two regulators have the same digits, so the record kept is told apart by its n alone:
    // the earlier radicand holds it, and an equal value later does not replace it.
    EXPECT_EQ(tied.regulator_records.front().regulator,
              twenty_four.regulator_records.front().regulator);
    EXPECT_EQ(tied.radicands, 2U);
    EXPECT_EQ(parse_survey_json(survey_json(tied)), tied);

    // 200..300 surveyed alone starts its own list of records. Behind 2..100 only those above T =
    // 16, reached at 94, may stay, and the gap from 101 to 199 must remain visible in the ranges.
    const Survey gapped = merge_surveys({survey_range(200, 300), survey_range(2, 100)});
    EXPECT_EQ(gapped.ranges, (std::vector<contfrac::SurveyRange>{{2, 100}, {200, 300}}));
    for (const contfrac::PeriodRecord& r : gapped.period_records)
        EXPECT_TRUE(r.n <= 100 || r.period > 16) << r.n;

    using Range = std::pair<std::uint64_t, std::uint64_t>;
    // In each pair a is the range that should come first, yet b is passed first below. The pairs
    // overlap in a stretch, in the single number 100, and completely. The message has to name both
    // ranges as first..last, so that a user can tell which summaries clash.
    for (const auto& [a, b] :
         {std::pair{Range{2, 100}, Range{50, 200}}, std::pair{Range{2, 100}, Range{100, 100}},
          std::pair{Range{2, 2}, Range{2, 2}}}) {
        try {
            merge_surveys({survey_range(b.first, b.second), survey_range(a.first, a.second)});
            ADD_FAILURE() << "overlap accepted";
        } catch (const SurveyError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(std::to_string(a.first) + ".." + std::to_string(a.second)),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(std::to_string(b.first) + ".." + std::to_string(b.second)),
                      std::string::npos)
                << message;
        }
    }
}

// Every checkpoint is a consistent summary of part of the range, and a survey resumed from
// any of them ends as the whole one does.
TEST(SurveyRange, ResumesFromEveryCheckpoint) {
    const std::uint64_t first = 2, last = 400000;
    std::vector<Survey> checkpoints;
    contfrac::SurveyWork work;
    work.threads = 3;
    // An interval of zero makes a checkpoint due at every chance. The callback copies each summary
    // into a vector without a lock, so it relies on the calls not overlapping even with three
    // threads at work.
    work.checkpoint_every = std::chrono::milliseconds(0);
    work.checkpoint = [&](const Survey& s) { checkpoints.push_back(s); };
    const std::string whole = survey_json(survey_range(first, last, work));
    // A gapped summary of the range, made by hand, resumes too.
    checkpoints.push_back(merge_surveys(
        {survey_range(1000, 2000), survey_range(9, 9), survey_range(399990, 400000)}));
    for (const Survey& c : checkpoints) {
        // A checkpoint with no range yet has no front() or back() to read.
        if (c.ranges.empty()) continue;
        EXPECT_EQ(parse_survey_json(survey_json(c)), c);
        EXPECT_GE(c.ranges.front().first, first);
        EXPECT_LE(c.ranges.back().last, last);
        // The default work is used here, so the final text may depend neither on the number of
        // threads nor on where the first run was interrupted.
        EXPECT_EQ(survey_json(survey_range(first, last, {}, c)), whole);
    }
    // With the whole range already in the checkpoint nothing is left to survey, and the result
    // must still come out the same.
    EXPECT_EQ(survey_json(survey_range(first, last, {}, survey_range(first, last))), whole);
}

TEST(SurveyRange, RefusesRangesOutsideTheKernelAndCheckpointsOfOthers) {
    const std::uint64_t limit = contfrac::survey_limit;
    // The range must start at 2 or later, must not be reversed, and must end below survey_limit:
    // {2, limit} shows that the limit itself is excluded.
    for (const auto& [a, b] : {std::pair<std::uint64_t, std::uint64_t>{0, 10},
                               {1, 10},
                               {10, 9},
                               {2, limit},
                               {limit, limit}}) {
        EXPECT_THROW(survey_range(a, b), SurveyError) << a << ".." << b;
    }
    // A checkpoint must lie inside the range asked for. The first sticks out past 100, the second
    // does not meet 200..300 at all; taking either would count numbers nobody asked about.
    EXPECT_THROW(survey_range(2, 100, {}, survey_range(50, 150)), SurveyError);
    EXPECT_THROW(survey_range(200, 300, {}, survey_range(2, 100)), SurveyError);
}

// A survey told to stop before it starts throws at once, on a range no machine finishes first;
// progress comes from one thread, and reports the whole range at the end.
TEST(SurveyRange, StopsWhenToldAndReportsProgress) {
    // The work holds only a pointer to this flag, so the flag has to outlive the survey. It is
    // already set when the survey begins.
    std::atomic<bool> stop{true};
    contfrac::SurveyWork work;
    work.stop = &stop;
    EXPECT_THROW(survey_range(2, std::uint64_t{1} << 50U, work), contfrac::SurveyStopped);

    std::vector<std::uint64_t> reported;
    contfrac::SurveyWork counted;
    counted.progress = [&](std::uint64_t done) { reported.push_back(done); };
    survey_range(2, 20000, counted);
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // Progress counts integers, squares included: 2..20000 holds 20000 - 2 + 1 = 19999 of them.
    EXPECT_EQ(reported.back(), 19999U);
}

// The text keeps the latest ten records of each kind and says how many there are.
TEST(SurveyText, ShowsTheLatestTenRecordsOfEach) {
    // Counts the record lines between a heading and the next blank line, or the end of the text.
    // The heading must be followed at once by a line break, so "Records de T" does not match a
    // heading that goes on with a total. The count is returned as text so that a missing heading
    // can be reported in its place.
    const auto lines_after = [](const std::string& text, const std::string& heading) {
        const std::size_t at = text.find(heading + "\n");
        if (at == std::string::npos) return std::string("no heading '") + heading + "'";
        const std::size_t end = text.find("\n\n", at);
        const std::string block =
            text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::size_t records = 0;
        for (std::size_t i = block.find("\n  rac "); i != std::string::npos;
             i = block.find("\n  rac ", i + 1))
            ++records;
        return std::to_string(records);
    };
    const std::string small = contfrac::survey_text(survey_range(2, 20));
    // The periods rise at 2, 3, 7, 13 and 19 with T = 1, 2, 4, 5, 6. The regulators rise at 2, 3,
    // 5, 6, 7, 11, 13 and 19. Neither list exceeds ten, so the headings carry no total.
    EXPECT_EQ(lines_after(small, "Records de T"), "5") << small;
    EXPECT_EQ(lines_after(small, "Records de R"), "8") << small;
    const std::string large = contfrac::survey_text(survey_range(2, 100000));
    EXPECT_EQ(lines_after(large, "Records de T : 95, les dix derniers"), "10") << large;
    // The spaces are part of the check: they hold the column in which radicands are aligned.
    EXPECT_NE(large.find("rac        95131 :   T=750\n"), std::string::npos) << large;
    EXPECT_EQ(lines_after(large, "Records de R : 110, les dix derniers"), "10") << large;
}

} // namespace
