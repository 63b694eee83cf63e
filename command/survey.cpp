// contfrac survey A..B: the summary of the periods of sqrt(n) over a range, as text or one JSON
// object, with checkpoints to resume from; contfrac survey --merge FILE...: the summary of the
// union of summaries.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/progress.hpp"
#include "engine/survey/survey.hpp"

namespace contfrac {
namespace {

struct SurveyArguments {
    std::vector<std::string> operands;
    bool merge = false;
    std::string checkpoint;
    const CLI::Option* checkpoint_option = nullptr;
    Shared shared;
};

constexpr std::string_view checkpoint_heading = "contfrac survey checkpoint ";

// The range typed, within what the survey serves.
SurveyRange parse_survey_range(const std::string& text) {
    const Span span = parse_span(text);
    if (span.first < 2)
        throw UsageError{"a survey starts at 2 or above, 0 and 1 being squares: " +
                         quoted_argument(text)};
    const Integer limit = Integer{1} << 62U;
    if (span.last >= limit)
        throw UsageError{"a survey reaches n < 2^62 = 4611686018427387904 at most: " +
                         quoted_argument(text)};
    return {span.first.get_ui(), span.last.get_ui()};
}

std::string error_text(int error) {
    return std::strerror(error);
}

// The bytes of the file; nullopt when it does not exist and may be missing.
std::optional<std::string> read_file(const std::string& path, bool may_be_missing) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (may_be_missing && errno == ENOENT) return std::nullopt;
        throw SurveyError{"cannot read " + path + ": " + error_text(errno)};
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw SurveyError{"cannot read " + path + ": " + error_text(errno)};
    return std::move(text).str();
}

// The summary a file holds, or SurveyError naming the file.
Survey read_summary(const std::string& path) {
    const std::string text = *read_file(path, false);
    if (text.starts_with(checkpoint_heading))
        throw SurveyError{path + " is a checkpoint, not a finished summary"};
    try {
        return parse_survey_json(text);
    } catch (const SurveyError& e) {
        throw SurveyError{path + ": " + e.what()};
    }
}

// A checkpoint: its heading names the range surveyed, the summary of what is done follows.
std::string checkpoint_text(const SurveyRange& range, const Survey& done) {
    return std::string(checkpoint_heading) + std::to_string(range.first) + ".." +
           std::to_string(range.last) + "\n" + survey_json(done) + "\n";
}

// What the checkpoint holds of a survey of range: nothing when the file does not exist yet.
Survey read_checkpoint(const std::string& path, const SurveyRange& range) {
    const std::optional<std::string> text = read_file(path, true);
    if (!text) return {};
    const std::size_t end = text->find('\n');
    const std::string heading = text->substr(0, end);
    if (!heading.starts_with(checkpoint_heading))
        throw SurveyError{path + " is not a checkpoint of contfrac survey"};
    const std::string of = heading.substr(checkpoint_heading.size());
    const std::string wanted = std::to_string(range.first) + ".." + std::to_string(range.last);
    if (of != wanted)
        throw SurveyError{path + " is the checkpoint of a survey of " + of.substr(0, 60) +
                          ", not of " + wanted};
    try {
        return parse_survey_json(std::string_view(*text).substr(end + 1));
    } catch (const SurveyError& e) {
        throw SurveyError{path + ": " + e.what()};
    }
}

// Writes text to path whole or not at all: a file beside it, flushed to the disk, renamed over
// it, and the directory's entry flushed too, so that a kill or a crash leaves the old or the new.
void write_atomically(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    const auto fail = [&](const std::string& what) {
        const int error = errno;
        throw SurveyError{"cannot write the checkpoint " + path + ": " + what + ": " +
                          error_text(error)};
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(temporary);
    std::string_view left = text;
    while (!left.empty()) {
        const ssize_t written = ::write(fd, left.data(), left.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ::close(fd);
            fail(temporary);
        }
        left.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail(temporary);
    }
    if (::close(fd) != 0) fail(temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail("rename");
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// How often a checkpoint is written: every 2 s, or CONTFRAC_CHECKPOINT_INTERVAL milliseconds
// (10 to 600000), which tests set low to kill a survey between many checkpoints.
std::chrono::milliseconds checkpoint_interval() {
    const char* text = std::getenv("CONTFRAC_CHECKPOINT_INTERVAL");
    if (text == nullptr || *text < '0' || *text > '9') return std::chrono::milliseconds(2000);
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value < 10 || value > 600000) return std::chrono::milliseconds(2000);
    return std::chrono::milliseconds(value);
}

// "1 h 02 min", "3 min 20 s", "12 s".
std::string duration_text(double seconds) {
    const auto s = static_cast<std::uint64_t>(seconds);
    if (s >= 3600) {
        const std::uint64_t m = s / 60 % 60;
        return std::to_string(s / 3600) + " h " + (m < 10 ? "0" : "") + std::to_string(m) + " min";
    }
    if (s >= 60) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s) + " s";
}

// "survey at n = 51234567, 51.2 %, 2345678 n/s, 21 s left": the n reached counts the n done
// from the start, the speed those walked by this run.
std::function<void(std::uint64_t)> survey_progress(const SurveyRange& range) {
    struct State {
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        std::optional<std::uint64_t> first_done;
    };
    auto state = std::make_shared<State>();
    return [range, state](std::uint64_t done) {
        if (!progress_due()) return;
        if (!state->first_done) state->first_done = done;
        const std::uint64_t size = range.last - range.first + 1;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - state->start).count();
        const double speed =
            seconds > 0 ? static_cast<double>(done - *state->first_done) / seconds : 0;
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.1f %%",
                      100.0 * static_cast<double>(done) / static_cast<double>(size));
        std::string text = "survey at n = " + std::to_string(range.first + done - (done > 0)) +
                           ", " + percent + ", " +
                           std::to_string(static_cast<std::uint64_t>(speed)) + " n/s";
        // The cost of n grows as sqrt(n), so the time left is that of the cost still to walk,
        // the integral of sqrt(n) from the n reached to the last, beside the cost walked.
        const auto cost = [](double n) { return n * std::sqrt(n); };
        const double reached = static_cast<double>(range.first) + static_cast<double>(done);
        const double walked = cost(reached) - cost(static_cast<double>(range.first) +
                                                   static_cast<double>(*state->first_done));
        if (speed > 0 && walked > 0)
            text +=
                ", " +
                duration_text(seconds * (cost(static_cast<double>(range.last)) - cost(reached)) /
                              walked) +
                " left";
        show_progress(text);
    };
}

// Clears the progress line however the survey ends, before any message.
struct ProgressEnd {
    ProgressEnd() = default;
    ProgressEnd(const ProgressEnd&) = delete;
    ProgressEnd& operator=(const ProgressEnd&) = delete;
    ~ProgressEnd() { end_progress(); }
};

void put_summary(Output& out, const Survey& s, bool json) {
    put(out, json ? survey_json(s) + "\n" : survey_text(s));
}

// The summaries of the files, refused where two ranges overlap, naming both with their files.
Survey merge_files(const std::vector<std::string>& paths) {
    std::vector<Survey> parts;
    std::vector<std::tuple<SurveyRange, std::size_t>> ranges;
    for (const std::string& path : paths) {
        parts.push_back(read_summary(path));
        for (const SurveyRange& r : parts.back().ranges)
            ranges.emplace_back(r, parts.size() - 1);
    }
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a).first < std::get<0>(b).first;
    });
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const auto& [a, pa] = ranges[i - 1];
        const auto& [b, pb] = ranges[i];
        if (b.first <= a.last)
            throw SurveyError{"ranges " + std::to_string(a.first) + ".." + std::to_string(a.last) +
                              " of " + paths[pa] + " and " + std::to_string(b.first) + ".." +
                              std::to_string(b.last) + " of " + paths[pb] + " overlap"};
    }
    return merge_surveys(parts);
}

} // namespace

void add_survey(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand(
        "survey", "the periods of sqrt(N) over a range A..B: their histogram, how many are "
                  "odd, the records of T and of R; or --merge summaries");
    auto args = std::make_shared<SurveyArguments>();
    sub->add_option("RANGE", args->operands,
                    "A..B with 2 <= A <= B < 2^62; with --merge, the summaries' files");
    sub->add_flag("--merge", args->merge,
                  "the summary of the union of the summaries (JSON) in the files given");
    args->checkpoint_option =
        sub->add_option("--checkpoint", args->checkpoint,
                        "write what is done to FILE every few seconds, and resume from it")
            ->type_name("FILE");
    sub->add_flag("--json", args->shared.json, "the summary as one JSON object");
    refuse_kind_option(*sub);
    add_jobs_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        const bool json = args->shared.json;
        if (args->merge) {
            if (given(args->checkpoint_option))
                throw UsageError{"--merge and --checkpoint cannot be used together"};
            if (given(args->shared.jobs_option))
                throw UsageError{"--merge and --jobs cannot be used together"};
            if (args->operands.empty()) throw UsageError{"--merge needs the files to merge"};
            invocation.run = [paths = args->operands, json, &invocation](Output& out) {
                try {
                    put_summary(out, merge_files(paths), json);
                } catch (const SurveyError& e) {
                    invocation.status = 2;
                    invocation.failure = e.what();
                }
            };
            return;
        }
        if (args->operands.size() != 1)
            throw UsageError{args->operands.empty() ? "missing operand RANGE (A..B)"
                                                    : "survey takes one range A..B"};
        const SurveyRange range = parse_survey_range(args->operands.front());
        const unsigned jobs = parse_jobs(args->shared);
        const std::string checkpoint = given(args->checkpoint_option) ? args->checkpoint : "";
        if (given(args->checkpoint_option) && checkpoint.empty())
            throw UsageError{"--checkpoint needs a file name"};
        invocation.run = [range, jobs, checkpoint, json, &invocation](Output& out) {
            try {
                const ProgressEnd progress_end;
                SurveyWork work;
                work.threads = jobs;
                work.progress = survey_progress(range);
                Survey done;
                if (!checkpoint.empty()) {
                    done = read_checkpoint(checkpoint, range);
                    work.checkpoint_every = checkpoint_interval();
                    work.checkpoint = [&checkpoint, &range](const Survey& so_far) {
                        if (!so_far.ranges.empty())
                            write_atomically(checkpoint, checkpoint_text(range, so_far));
                    };
                }
                const Survey s = survey_range(range.first, range.last, work, done);
                if (!checkpoint.empty()) write_atomically(checkpoint, checkpoint_text(range, s));
                end_progress();
                put_summary(out, s, json);
            } catch (const SurveyError& e) {
                invocation.status = 2;
                invocation.failure = e.what();
            }
        };
    });
}

} // namespace contfrac
