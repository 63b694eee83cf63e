#include "command/radicands.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command/arguments.hpp"
#include "command/progress.hpp"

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

// No chunk is begun, and no chunk but the first goes on, while the text done and waiting
// holds this many bytes: long answers further on do not pile up behind a slow one.
constexpr std::size_t held_limit = std::size_t{128} << 20;

// An answer that took this long is written at once, not when the buffer is full.
constexpr auto prompt = std::chrono::milliseconds(20);

// The text of the first chunk is handed to the writer at most this often.
constexpr auto publish_interval = std::chrono::milliseconds(2);

// The radicands in input order, from the spans of the operands.
struct Walk {
    Operands& operands;
    Span span;
    Integer next;
    bool in_span = false;
};

// A word of digits alone that fits in 64 bits, the usual operand, read into n in place.
bool read_small(const std::string& text, Integer& n) {
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text.front() == '0')) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = 10 * value + static_cast<std::uint64_t>(c - '0');
    }
    static_assert(sizeof(unsigned long) == sizeof(std::uint64_t));
    mpz_set_ui(n.get_mpz_t(), value);
    return true;
}

bool next_radicand(Walk& walk, Integer& n) {
    if (!walk.in_span || walk.next > walk.span.last) {
        const auto read = [&walk](const std::string& text) {
            if (read_small(text, walk.span.first)) {
                walk.span.last = walk.span.first;
                return;
            }
            walk.span = parse_span(text);
        };
        if (!next_parsed(walk.operands, read)) return false;
        walk.next = walk.span.first;
        walk.in_span = true;
    }
    n = walk.next;
    ++walk.next;
    return true;
}

// Whether the next radicand must wait for input, as from someone typing.
bool walk_waits(const Walk& walk) {
    return (!walk.in_span || walk.next > walk.span.last) && operands_wait(walk.operands);
}

// Whether the answer for n may take long and much memory: a period beyond the word loops.
// The answers before it are written first, so that they stand whatever becomes of it.
bool may_take_long(const Integer& n) {
    return mpz_sizeinbase(n.get_mpz_t(), 2) > 64;
}

void answer_in_order(Output& out, Walk& walk, const Answer& answer, const AnswersDone& done) {
    auto last_written = std::chrono::steady_clock::now();
    std::uint64_t answers = 0;
    Integer n;
    for (;;) {
        if (walk_waits(walk)) flush(out); // the answers so far, before the input waits
        if (!next_radicand(walk, n)) break;
        if (out.used > 0 && may_take_long(n)) flush(out);
        answer(out, n);
        ++answers;
        flush_if_full(out);
        const auto now = std::chrono::steady_clock::now();
        if (now - last_written >= prompt) {
            flush(out);
            last_written = now;
            if (done) done(answers);
        }
        if (out.error != 0) return;
    }
}

struct Chunk {
    std::vector<Span> runs; // its radicands, as runs of consecutive ones
    std::uint64_t count = 0;
    std::deque<std::string> pieces; // text made and not yet written
    bool done = false;
    std::exception_ptr failure; // what ended its answers early
};

// Thrown on a worker whose text is no longer wanted.
struct Stopped {};

struct Shared {
    std::mutex mutex;
    std::condition_variable room, ready;
    std::deque<Chunk> window; // chunks cut and not yet written, in order
    std::size_t window_limit = 0;
    std::size_t held = 0; // bytes of text made and not yet written
    bool ended = false;   // every radicand is in a chunk
    bool stop = false;
    std::exception_ptr source_error; // a bad operand, after the last chunk

    std::mutex cut_mutex; // held while the operands are read, apart from mutex
    Walk* walk = nullptr;
};

// The next chunk, cut from the walk and queued; false once every radicand is in one.
Chunk* cut_chunk(Shared& s) {
    const std::lock_guard cutting(s.cut_mutex);
    {
        const std::lock_guard lock(s.mutex);
        if (s.ended || s.stop) return nullptr;
    }
    std::vector<Span> runs;
    std::uint64_t count = 0;
    bool ended = false;
    std::exception_ptr error;
    try {
        Integer n;
        std::uint64_t size = 0; // set by the first radicand of the chunk
        while (size == 0 || count < size) {
            if (!next_radicand(*s.walk, n)) {
                ended = true;
                break;
            }
            if (size == 0) size = chunk_size(n);
            ++count;
            // A chunk is not held back for input still to come.
            if (walk_waits(*s.walk)) size = count;
            if (!runs.empty()) {
                Integer& last = runs.back().last; // in place: no new integer a radicand
                if (++last == n) continue;
                --last;
            }
            runs.push_back({n, n});
        }
    } catch (...) {
        error = std::current_exception();
        ended = true;
    }
    const std::lock_guard lock(s.mutex);
    Chunk* chunk = nullptr;
    if (count > 0) {
        chunk = &s.window.emplace_back(); // deque keeps references through push and pop
        chunk->runs = std::move(runs);
        chunk->count = count;
    }
    if (ended) {
        s.ended = true;
        s.source_error = error;
    }
    s.ready.notify_all();
    return chunk;
}

// Hands the text of out to the writer.  A chunk behind the first waits here while too much
// text is held.
void publish(Shared& s, Chunk& chunk, Output& out) {
    std::unique_lock lock(s.mutex);
    if (out.used > 0) {
        s.held += out.used;
        chunk.pieces.push_back(take_text(out));
        s.ready.notify_all();
    }
    s.room.wait(lock, [&] { return s.stop || &chunk == &s.window.front() || s.held < held_limit; });
    if (s.stop) throw Stopped{};
}

bool is_first(Shared& s, const Chunk& chunk) {
    const std::lock_guard lock(s.mutex);
    return &chunk == &s.window.front();
}

void answer_chunk(Shared& s, Chunk& chunk, const Answer& answer) {
    Output out; // in memory, drained into the chunk block by block
    out.drain = [&s, &chunk](Output& o) { publish(s, chunk, o); };
    auto last_published = std::chrono::steady_clock::now();
    try {
        for (const Span& run : chunk.runs)
            for (Integer n = run.first; n <= run.last; ++n) {
                if (out.used > 0 && may_take_long(n)) publish(s, chunk, out);
                answer(out, n);
                // The first chunk's answers go out as they come, a few milliseconds' worth at a
                // time; the others' when it is done.
                const auto now = std::chrono::steady_clock::now();
                if (out.used > 0 && now - last_published >= publish_interval &&
                    is_first(s, chunk)) {
                    publish(s, chunk, out);
                    last_published = now;
                }
            }
    } catch (const Stopped&) {
        return;
    } catch (...) {
        chunk.failure = std::current_exception();
    }
    const std::lock_guard lock(s.mutex);
    if (out.used > 0) {
        s.held += out.used;
        chunk.pieces.push_back(take_text(out));
    }
    chunk.done = true;
    s.ready.notify_all();
}

void work(Shared& s, const Answer& answer) {
    for (;;) {
        {
            std::unique_lock lock(s.mutex);
            s.room.wait(lock, [&] {
                return s.stop || s.ended ||
                       (s.window.size() < s.window_limit && s.held < held_limit);
            });
            if (s.stop || s.ended) return;
        }
        Chunk* chunk = cut_chunk(s);
        if (chunk == nullptr) return;
        answer_chunk(s, *chunk, answer);
    }
}

// Tells the workers to stop, whatever ends the writer.
struct StopOnExit {
    Shared& s;
    explicit StopOnExit(Shared& shared) : s(shared) {}
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;
    ~StopOnExit() {
        const std::lock_guard lock(s.mutex);
        s.stop = true;
        s.room.notify_all();
    }
};

// Whether the writer has something to do: text of the first chunk, its end, or the end.
bool writable(const Shared& s) {
    if (s.window.empty()) return s.ended;
    return !s.window.front().pieces.empty() || s.window.front().done;
}

void write_in_order(Output& out, Shared& s, const AnswersDone& done) {
    std::uint64_t answers = 0;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (!writable(s)) {
            // Nothing more for now: what is written so far goes out while the rest is made.
            lock.unlock();
            flush(out);
            if (done && answers > 0) done(answers);
            lock.lock();
            s.ready.wait(lock, [&] { return writable(s); });
        }
        if (s.window.empty()) break;
        Chunk& front = s.window.front();
        std::deque<std::string> pieces = std::move(front.pieces);
        front.pieces.clear();
        const bool finished = front.done;
        const std::exception_ptr failure = finished ? front.failure : nullptr;
        for (const std::string& piece : pieces)
            s.held -= piece.size();
        if (finished) {
            answers += front.count;
            s.window.pop_front();
        }
        s.room.notify_all();
        lock.unlock();
        for (const std::string& piece : pieces) {
            put(out, piece);
            flush_if_full(out);
        }
        if (failure) {
            flush(out);
            std::rethrow_exception(failure);
        }
        lock.lock();
        if (out.error != 0) return;
    }
    lock.unlock();
    flush(out);
    if (s.source_error) std::rethrow_exception(s.source_error);
}

} // namespace

Operands radicand_operands(const std::vector<std::string>& texts) {
    Operands operands = open_operands(texts);
    for (const std::string& text : texts)
        if (!is_stream_operand(text)) parse_span(text);
    return operands;
}

bool single_radicand(const Operands& operands) {
    if (!all_typed(operands) || operands.texts.size() != 1) return false;
    const Span span = parse_span(operands.texts.front());
    return span.first == span.last;
}

// Clears the progress line however the walk ends, before any message.
struct ProgressEnd {
    ProgressEnd() = default;
    ProgressEnd(const ProgressEnd&) = delete;
    ProgressEnd& operator=(const ProgressEnd&) = delete;
    ~ProgressEnd() { end_progress(); }
};

void for_each_radicand(Output& out, Operands& operands, unsigned jobs, const Answer& answer,
                       const AnswersDone& done) {
    const ProgressEnd progress_end;
    Walk walk{operands, {}, {}, false};
    // One radicand alone streams from this thread: its answer may be gigabytes of terms.
    if (jobs <= 1 || single_radicand(operands)) {
        answer_in_order(out, walk, answer, done);
        flush(out);
        return;
    }
    Shared s;
    s.walk = &walk;
    s.window_limit = 4 * std::size_t{jobs};
    std::vector<std::jthread> threads;
    threads.reserve(jobs);
    const StopOnExit stop{s};
    for (unsigned t = 0; t < jobs; ++t) {
        try {
            threads.emplace_back([&s, &answer] { work(s, answer); });
        } catch (const std::system_error& e) {
            // No room for another thread's stack: the threads started do all the work, so
            // that no answer is lost to a thread that could not start.
            if (threads.empty() || e.code() != std::errc::resource_unavailable_try_again) throw;
            break;
        }
    }
    write_in_order(out, s, done);
}

} // namespace contfrac
