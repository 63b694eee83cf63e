// The walk of a range in blocks on oneTBB, folded in order of n into a summary; the merge of
// summaries; their text.  Named apart from survey.hpp, which the kernel it uses includes, so
// that no two modules include each other.

#include "survey.hpp"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "engine/integers/cores.hpp"
#include "engine/pell/regulator.hpp"
#include "kernel.hpp"
#include "summary.hpp"

namespace contfrac {
namespace {

constexpr unsigned long regulator_digits_written = 15;

Integer big(std::uint64_t n) {
    static_assert(sizeof(unsigned long) == sizeof(std::uint64_t));
    return Integer{static_cast<unsigned long>(n)};
}

// Ranges in increasing order, adjacent ones merged; SurveyError naming two that overlap.
std::vector<SurveyRange> union_of(std::vector<SurveyRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const SurveyRange& a, const SurveyRange& b) {
        return std::tie(a.first, a.last) < std::tie(b.first, b.last);
    });
    std::vector<SurveyRange> merged;
    const SurveyRange* before = nullptr;
    for (const SurveyRange& r : ranges) {
        if (before != nullptr && r.first <= before->last)
            throw SurveyError{"ranges " + range_text(*before) + " and " + range_text(r) +
                              " overlap"};
        before = &r;
        if (!merged.empty() && merged.back().last + 1 == r.first)
            merged.back().last = r.last;
        else
            merged.push_back(r);
    }
    return merged;
}

void add_to(std::uint64_t& sum, std::uint64_t v) {
    if (v > std::numeric_limits<std::uint64_t>::max() - sum)
        throw SurveyError{"the counts of the summaries overflow 64 bits"};
    sum += v;
}

// Whether the regulator of a, written, exceeds that of b, deciding equal texts exactly: a tie
// is no record.
bool greater_regulator(const RegulatorRecord& a, const RegulatorRecord& b) {
    const int c = compare_regulator_texts(a.regulator, b.regulator);
    if (c != 0) return c > 0;
    return compare_regulators(big(a.n), big(b.n)) > 0;
}

// ---- The walk ----

// A block's records, its counts folded already.
struct BlockRecords {
    std::vector<PeriodRecord> periods;
    std::vector<RegulatorCandidate> regulators;
};

// R within lo..hi, the ends rounded outward.
struct Enclosure {
    std::uint64_t n = 0;
    double lo = 0;
    double hi = 0;
};

Enclosure enclosure(const RegulatorCandidate& c) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {c.n, std::nextafter(c.estimate - c.bound, -inf),
            std::nextafter(c.estimate + c.bound, inf)};
}

// The records of the blocks folded so far, in order of n.
struct RecordFold {
    std::vector<PeriodRecord> periods;
    std::vector<Enclosure> regulators; // the last is the greatest R so far
};

void fold_records(RecordFold& fold, const BlockRecords& block) {
    for (const PeriodRecord& r : block.periods)
        if (fold.periods.empty() || r.period > fold.periods.back().period)
            fold.periods.push_back(r);
    for (const RegulatorCandidate& c : block.regulators) {
        const Enclosure e = enclosure(c);
        if (!fold.regulators.empty()) {
            const Enclosure& best = fold.regulators.back();
            if (e.hi <= best.lo) continue;
            // Where the enclosures meet, the units decide; equal ones are no record.
            if (e.lo <= best.hi && compare_regulators(big(e.n), big(best.n)) <= 0) continue;
        }
        fold.regulators.push_back(e);
    }
}

// The counts of the blocks one worker has walked.
struct Counts {
    std::uint64_t radicands = 0, period_sum = 0, odd_periods = 0, eligible = 0, eligible_odd = 0,
                  n_done = 0;
    std::map<std::uint64_t, std::uint64_t> histogram;
};

// Blocks of n in order over the ranges still to walk, each of about the same cost: a period
// takes about sqrt(n) steps, and a few more for the block's histogram and records.
struct Blocks {
    std::vector<SurveyRange> gaps;
    std::size_t gap = 0;
    std::uint64_t next = 0;
    std::uint64_t most = 0; // n in a block at most: many more blocks than threads
};

std::optional<SurveyRange> next_block(Blocks& b) {
    constexpr double steps = 1 << 26;
    while (b.gap < b.gaps.size()) {
        const SurveyRange& g = b.gaps[b.gap];
        if (b.next < g.first) b.next = g.first;
        if (b.next <= g.last) {
            const double root = std::sqrt(static_cast<double>(b.next));
            const auto size = std::clamp<std::uint64_t>(
                static_cast<std::uint64_t>(steps / (root + 64)), 1, b.most);
            const std::uint64_t last = g.last - b.next < size ? g.last : b.next + size - 1;
            const SurveyRange block{b.next, last};
            b.next = last + 1;
            if (last == g.last) ++b.gap;
            return block;
        }
        ++b.gap;
    }
    return std::nullopt;
}

struct Slot {
    SurveyRange range;
    bool done = false;
    BlockRecords records;
};

// The state the workers share.  A worker folds a block's counts into its own Counts under the
// gate shared, and its records into the window under the mutex; a snapshot takes the gate alone,
// so that it sees every block either whole or not at all.
struct Walk {
    std::shared_mutex gate;
    std::mutex mutex; // blocks, window, fold, walked
    Blocks blocks;
    std::deque<Slot> window; // blocks handed out and not folded, in order of n
    RecordFold fold;         // of the blocks before the window
    std::vector<SurveyRange> walked;
    std::vector<Counts> counts; // one a worker
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    std::mutex end_mutex;
    std::condition_variable ended;
};

void add_walked(std::vector<SurveyRange>& walked, const SurveyRange& r) {
    const auto at = std::upper_bound(
        walked.begin(), walked.end(), r,
        [](const SurveyRange& a, const SurveyRange& b) { return a.first < b.first; });
    const auto i = walked.insert(at, r);
    // Merge with the neighbours where adjacent.
    auto j = i;
    if (j != walked.begin() && std::prev(j)->last + 1 == j->first) {
        std::prev(j)->last = j->last;
        j = walked.erase(j);
        --j;
    }
    if (std::next(j) != walked.end() && j->last + 1 == std::next(j)->first) {
        j->last = std::next(j)->last;
        walked.erase(std::next(j));
    }
}

void walk_blocks(Walk& w, std::size_t worker) {
    for (;;) {
        if (w.stop) return;
        Slot* slot = nullptr;
        {
            const std::lock_guard lock(w.mutex);
            const std::optional<SurveyRange> block = next_block(w.blocks);
            if (!block) return;
            slot = &w.window.emplace_back(); // a deque keeps references through push and pop
            slot->range = *block;
        }
        BlockTally t = walk_block(slot->range.first, slot->range.last);
        const std::shared_lock shared(w.gate);
        Counts& c = w.counts[worker];
        c.radicands += t.radicands;
        c.period_sum += t.period_sum;
        c.odd_periods += t.odd_periods;
        c.eligible += t.eligible;
        c.eligible_odd += t.eligible_odd;
        c.n_done += slot->range.last - slot->range.first + 1;
        for (const PeriodCount& p : t.histogram)
            c.histogram[p.period] += p.count;
        const std::lock_guard lock(w.mutex);
        slot->records = {std::move(t.period_records), std::move(t.regulator_candidates)};
        slot->done = true;
        add_walked(w.walked, slot->range);
        while (!w.window.empty() && w.window.front().done) {
            fold_records(w.fold, w.window.front().records);
            w.window.pop_front();
        }
    }
}

// The regulators written, each computed once.
struct Texts {
    std::map<std::uint64_t, std::string> known;
    const std::string& of(std::uint64_t n) {
        auto at = known.find(n);
        if (at == known.end())
            at = known.emplace(n, regulator_digits(big(n), regulator_digits_written)).first;
        return at->second;
    }
};

// The summary of the blocks walked so far.
Survey snapshot(Walk& w, Texts& texts) {
    Counts sum;
    RecordFold fold;
    std::vector<BlockRecords> later; // done blocks in the window, after one not done
    Survey s;
    {
        const std::unique_lock all(w.gate);
        for (const Counts& c : w.counts) {
            sum.radicands += c.radicands;
            sum.period_sum += c.period_sum;
            sum.odd_periods += c.odd_periods;
            sum.eligible += c.eligible;
            sum.eligible_odd += c.eligible_odd;
            for (const auto& [t, count] : c.histogram)
                sum.histogram[t] += count;
        }
        const std::lock_guard lock(w.mutex);
        fold = w.fold;
        for (const Slot& slot : w.window)
            if (slot.done) later.push_back(slot.records);
        s.ranges = w.walked;
    }
    for (const BlockRecords& b : later)
        fold_records(fold, b);
    s.radicands = sum.radicands;
    s.period_sum = sum.period_sum;
    s.odd_periods = sum.odd_periods;
    s.eligible = sum.eligible;
    s.eligible_odd = sum.eligible_odd;
    s.histogram = std::move(sum.histogram);
    s.period_records = std::move(fold.periods);
    for (const Enclosure& e : fold.regulators)
        s.regulator_records.push_back({e.n, texts.of(e.n)});
    return s;
}

std::uint64_t done_count(Walk& w) {
    const std::unique_lock all(w.gate);
    std::uint64_t n = 0;
    for (const Counts& c : w.counts)
        n += c.n_done;
    return n;
}

// first..last without the ranges of done, which must lie inside it.
std::vector<SurveyRange> gaps_of(std::uint64_t first, std::uint64_t last, const Survey& done) {
    std::vector<SurveyRange> gaps;
    std::uint64_t next = first;
    for (const SurveyRange& r : done.ranges) {
        if (r.first < first || r.last > last || r.first < next)
            throw SurveyError{"the survey done so far covers " + range_text(r) + ", not part of " +
                              range_text({first, last})};
        if (r.first > next) gaps.push_back({next, r.first - 1});
        next = r.last + 1;
    }
    if (next <= last) gaps.push_back({next, last});
    return gaps;
}

// ---- The text ----

std::string fraction(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.6f",
                  static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

std::string padded(std::uint64_t v, std::size_t width) {
    std::string text = std::to_string(v);
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

} // namespace

Survey merge_surveys(const std::vector<Survey>& parts) {
    Survey s;
    std::vector<SurveyRange> ranges;
    std::vector<PeriodRecord> periods;
    std::vector<RegulatorRecord> regulators;
    for (const Survey& p : parts) {
        ranges.insert(ranges.end(), p.ranges.begin(), p.ranges.end());
        add_to(s.radicands, p.radicands);
        add_to(s.period_sum, p.period_sum);
        add_to(s.odd_periods, p.odd_periods);
        add_to(s.eligible, p.eligible);
        add_to(s.eligible_odd, p.eligible_odd);
        for (const auto& [t, count] : p.histogram)
            add_to(s.histogram[t], count);
        periods.insert(periods.end(), p.period_records.begin(), p.period_records.end());
        regulators.insert(regulators.end(), p.regulator_records.begin(), p.regulator_records.end());
    }
    s.ranges = union_of(std::move(ranges));
    // A record of a part beats everything before it in that part; in the union it must also
    // beat the greatest before it in every other part, that is, the last record before it.
    std::sort(periods.begin(), periods.end(),
              [](const PeriodRecord& a, const PeriodRecord& b) { return a.n < b.n; });
    for (const PeriodRecord& r : periods)
        if (s.period_records.empty() || r.period > s.period_records.back().period)
            s.period_records.push_back(r);
    std::sort(regulators.begin(), regulators.end(),
              [](const RegulatorRecord& a, const RegulatorRecord& b) { return a.n < b.n; });
    for (RegulatorRecord& r : regulators)
        if (s.regulator_records.empty() || greater_regulator(r, s.regulator_records.back()))
            s.regulator_records.push_back(std::move(r));
    return s;
}

Survey survey_range(std::uint64_t first, std::uint64_t last, const SurveyWork& work,
                    const Survey& done) {
    if (first < 2) throw SurveyError{"a survey starts at 2 or above: 0 and 1 are squares"};
    if (first > last)
        throw SurveyError{"the range " + std::to_string(first) + ".." + std::to_string(last) +
                          " is empty: its start is above its end"};
    if (last >= survey_limit)
        throw SurveyError{"the survey reaches n < 2^62 = " + std::to_string(survey_limit) +
                          ", not " + std::to_string(last)};
    Walk w;
    w.blocks.gaps = gaps_of(first, last, done);
    if (w.blocks.gaps.empty()) return merge_surveys({done});
    std::uint64_t to_walk = 0;
    for (const SurveyRange& g : w.blocks.gaps)
        to_walk += g.last - g.first + 1;
    const std::uint64_t already = last - first + 1 - to_walk;
    const unsigned threads = work.threads == 0 ? usable_cores() : work.threads;
    w.blocks.most = std::max<std::uint64_t>(1, to_walk / (64 * std::uint64_t{threads}));
    w.counts.resize(threads);

    // The workers on their arena; this thread watches, reports and checkpoints.
    std::thread walker([&w, threads] {
        try {
            tbb::task_arena arena(arena_threads(threads));
            arena.execute([&] {
                tbb::parallel_for(
                    std::size_t{0}, std::size_t{threads},
                    [&w](std::size_t worker) { walk_blocks(w, worker); },
                    tbb::simple_partitioner{});
            });
        } catch (...) {
            w.failure = std::current_exception();
        }
        const std::lock_guard lock(w.end_mutex);
        w.finished = true;
        w.ended.notify_all();
    });
    Texts texts;
    const auto end_walk = [&] {
        w.stop = true;
        walker.join();
    };
    try {
        auto last_checkpoint = std::chrono::steady_clock::now();
        for (;;) {
            if (work.stop != nullptr && work.stop->load()) {
                end_walk();
                throw SurveyStopped{"the survey was stopped"};
            }
            {
                std::unique_lock lock(w.end_mutex);
                w.ended.wait_for(lock, std::chrono::milliseconds(100),
                                 [&] { return w.finished.load(); });
                if (w.finished) break;
            }
            if (work.progress) work.progress(already + done_count(w));
            const auto now = std::chrono::steady_clock::now();
            if (work.checkpoint && now - last_checkpoint >= work.checkpoint_every) {
                work.checkpoint(merge_surveys({done, snapshot(w, texts)}));
                last_checkpoint = std::chrono::steady_clock::now();
            }
        }
    } catch (...) {
        if (walker.joinable()) end_walk();
        throw;
    }
    walker.join();
    if (w.failure) std::rethrow_exception(w.failure);
    if (work.progress) work.progress(last - first + 1);
    return merge_surveys({done, snapshot(w, texts)});
}

std::string survey_text(const Survey& s) {
    std::string out = "survey";
    for (const SurveyRange& r : s.ranges)
        out += " " + range_text(r);
    out += " :  " + std::to_string(s.radicands) + " radicandes, somme des T " +
           std::to_string(s.period_sum) + "\n";
    out += "  T impair            " + padded(s.odd_periods, 12) + "   " +
           fraction(s.odd_periods, s.radicands) + "\n";
    out += "  eligibles           " + padded(s.eligible, 12) + "\n";
    out += "  eligibles, T impair " + padded(s.eligible_odd, 12) + "   " +
           fraction(s.eligible_odd, s.eligible) + "   limite 1 - alpha = 0.580578\n";
    out += "\nLes dix plus longues periodes\n";
    std::size_t shown = 0;
    for (auto t = s.histogram.rbegin(); t != s.histogram.rend() && shown < 10; ++t, ++shown)
        out += "  T=" + padded(t->first, 8) + "   " + padded(t->second, 8) +
               (t->second == 1 ? " radicande\n" : " radicandes\n");
    // A survey to 10^9 sets hundreds of records: the text keeps the latest ten of each, the
    // JSON all of them.
    const auto heading = [](const char* what, std::size_t count) {
        std::string line = std::string("\nRecords de ") + what;
        if (count > 10) line += " : " + std::to_string(count) + ", les dix derniers";
        return line + "\n";
    };
    out += heading("T", s.period_records.size());
    for (std::size_t i = s.period_records.size() > 10 ? s.period_records.size() - 10 : 0;
         i < s.period_records.size(); ++i) {
        const PeriodRecord& r = s.period_records[i];
        out += "  rac " + padded(r.n, 12) + " :   T=" + std::to_string(r.period) + "\n";
    }
    out += heading("R", s.regulator_records.size());
    for (std::size_t i = s.regulator_records.size() > 10 ? s.regulator_records.size() - 10 : 0;
         i < s.regulator_records.size(); ++i) {
        const RegulatorRecord& r = s.regulator_records[i];
        out += "  rac " + padded(r.n, 12) + " :   R=" + r.regulator + "\n";
    }
    return out;
}

} // namespace contfrac
