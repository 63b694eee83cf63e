#include "command/radicands.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace contfrac {
namespace {

// Radicands a chunk: many small ones, whose answers are short, and one alone once an answer
// may take seconds.
std::uint64_t chunk_size(const Integer& n) {
    const std::size_t bits = mpz_sizeinbase(n.get_mpz_t(), 2);
    if (bits <= 16) return 1024;
    if (bits <= 24) return 256;
    if (bits <= 32) return 32;
    if (bits <= 40) return 4;
    return 1;
}

// No chunk is begun while the chunks done and waiting hold this many bytes: long answers
// further on do not pile up behind a slow one.
constexpr std::size_t held_limit = std::size_t{256} << 20;

struct Chunk {
    Integer first;
    std::uint64_t count = 0;
    std::string text;
    bool done = false;
};

// The chunks in input order, cut from the spans as threads ask for them.
struct Walk {
    const std::vector<Span>& spans;
    std::size_t span = 0;
    Integer next;

    bool more() const { return span < spans.size(); }

    Chunk cut() {
        Chunk chunk;
        chunk.first = next;
        const Integer left = spans[span].last - next + 1;
        const std::uint64_t size = chunk_size(next);
        chunk.count = left < size ? left.get_ui() : size;
        next += chunk.count;
        if (next > spans[span].last && ++span < spans.size()) next = spans[span].first;
        return chunk;
    }
};

void answer_chunk(Chunk& chunk, const Answer& answer) {
    Output out; // in memory
    Integer n = chunk.first;
    for (std::uint64_t i = 0; i < chunk.count; ++i, ++n)
        answer(out, n);
    chunk.text = take_text(out);
}

void answer_in_order(Output& out, const std::vector<Span>& spans, const Answer& answer) {
    for (const Span& span : spans)
        for (Integer n = span.first; n <= span.last; ++n) {
            answer(out, n);
            flush_if_full(out);
            if (out.error != 0) return;
        }
}

} // namespace

void for_each_radicand(Output& out, const std::vector<Span>& spans, unsigned jobs,
                       const Answer& answer) {
    if (spans.empty()) return;
    // One radicand alone streams from this thread: its answer may be gigabytes of terms.
    const bool alone = spans.size() == 1 && spans.front().first == spans.front().last;
    if (jobs <= 1 || alone) {
        answer_in_order(out, spans, answer);
        return;
    }
    Walk walk{spans, 0, spans.front().first};
    std::deque<Chunk> window; // chunks cut and not yet written, in order
    const std::size_t window_limit = 4 * std::size_t{jobs};
    std::size_t held = 0; // bytes of the chunks done and not yet written
    bool stop = false;
    std::mutex mutex;
    std::condition_variable room, ready;

    auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            room.wait(lock, [&] {
                return stop || !walk.more() || (window.size() < window_limit && held < held_limit);
            });
            if (stop || !walk.more()) return;
            // deque keeps references to its other elements through push_back and pop_front.
            Chunk& chunk = window.emplace_back(walk.cut());
            lock.unlock();
            answer_chunk(chunk, answer);
            lock.lock();
            held += chunk.text.size();
            chunk.done = true;
            ready.notify_all();
        }
    };
    std::vector<std::jthread> threads;
    threads.reserve(jobs);
    for (unsigned t = 0; t < jobs; ++t)
        threads.emplace_back(work);

    std::unique_lock lock(mutex);
    for (;;) {
        ready.wait(lock, [&] {
            return (!window.empty() && window.front().done) || (window.empty() && !walk.more());
        });
        if (window.empty()) break;
        std::string text = std::move(window.front().text);
        window.pop_front();
        held -= text.size();
        room.notify_all();
        lock.unlock();
        put(out, text);
        flush_if_full(out);
        lock.lock();
        if (out.error != 0) break;
    }
    stop = true;
    room.notify_all();
    lock.unlock();
}

} // namespace contfrac
