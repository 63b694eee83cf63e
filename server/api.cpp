#include "server/api.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>
#include <poll.h>
#include <unistd.h>

#include "server/child.hpp"
#include "server/connection.hpp"
#include "server/replies.hpp"
#include "server/slots.hpp"

namespace contfrac {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t output_chunk = std::size_t{64} * 1024;
constexpr std::size_t error_text_bytes = 4096;

// A computation in flight: its child and its slot, given back when the response that streams
// it is gone, whether whole, cut by the client, or for a HEAD.
struct ApiRun {
    ServerState& state;
    Child child; // destroyed (killed and reaped) before the slot is given back
    Clock::time_point deadline{};
    std::string errors; // the child's standard error, its first bytes
    // With progress asked for: the child draws its progress line on standard error,
    // "\rcontfrac: TEXT\x1b[K", read apart from its message into the last TEXT.
    bool progress = false;
    std::string unread; // standard error from a '\r' whose line has not ended yet
    std::string progress_text;
    bool progress_new = false;
    explicit ApiRun(ServerState& s) : state(s) {}
    ApiRun(const ApiRun&) = delete;
    ApiRun& operator=(const ApiRun&) = delete;
    ~ApiRun() {
        child = Child{};
        release_slot(state.slots);
    }
};

enum class Event { output, progress, finished, deadline, gone, stopping };

void close_pipe(int& fd) {
    ::close(fd);
    fd = -1;
}

void keep_errors(ApiRun& run, std::string_view bytes) {
    const std::size_t room = error_text_bytes - std::min(error_text_bytes, run.errors.size());
    run.errors.append(bytes.substr(0, room));
}

// Standard error with its progress lines taken out: each "\r" ... "\x1b[K" is a line drawn
// (or cleared), the rest the command's message.
void take_errors(ApiRun& run, std::string_view bytes) {
    constexpr std::string_view end = "\x1b[K", prefix = "contfrac: ";
    constexpr std::size_t longest = 4096; // a drawn line is cut to the width, 200 here
    run.unread.append(bytes);
    for (;;) {
        const std::size_t start = run.unread.find('\r');
        if (start == std::string::npos) {
            keep_errors(run, run.unread);
            run.unread.clear();
            return;
        }
        keep_errors(run, std::string_view(run.unread).substr(0, start));
        const std::size_t stop = run.unread.find(end, start);
        if (stop == std::string::npos) {
            run.unread.erase(0, start);
            if (run.unread.size() > longest) run.unread.clear();
            return;
        }
        const std::string_view line =
            std::string_view(run.unread).substr(start + 1, stop - start - 1);
        if (line.starts_with(prefix)) {
            run.progress_text = std::string(line.substr(prefix.size()));
            run.progress_new = true;
        }
        run.unread.erase(0, stop + end.size());
    }
}

void read_errors(ApiRun& run) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(run.child.err, buffer.data(), buffer.size());
    if (n <= 0) {
        if (n == 0 || errno != EINTR) close_pipe(run.child.err);
        return;
    }
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
    if (run.progress)
        take_errors(run, bytes);
    else
        keep_errors(run, bytes);
}

std::string progress_line(const std::string& text) {
    return "{\"progress\":" + json_string(text) + "}\n";
}

// The next thing that happens to the computation: output (in chunk), its end (it has exited
// and been reaped into end), its deadline, its client gone, or a stop.
Event next_event(ApiRun& run, std::string& chunk, ChildEnd& end) {
    for (;;) {
        if (run.state.stopping) return Event::stopping;
        const Clock::time_point now = Clock::now();
        if (now >= run.deadline) return Event::deadline;
        // Once both pipes are closed the child is ending: its pidfd says when, or else a
        // short sleep between looks.
        const bool ending = run.child.out < 0 && run.child.err < 0;
        if (ending && try_reap_child(run.child, end)) return Event::finished;
        const int socket = current_connection != nullptr ? current_connection->socket_fd() : -1;
        std::array<pollfd, 4> fds{{{run.child.out, POLLIN, 0},
                                   {run.child.err, POLLIN, 0},
                                   {socket, POLLRDHUP, 0},
                                   {ending ? run.child.exit_fd : -1, POLLIN, 0}}};
        const Clock::duration most =
            ending && run.child.exit_fd < 0 ? Clock::duration(milliseconds(2)) : slice;
        const auto wait = std::chrono::duration_cast<milliseconds>(
            std::min<Clock::duration>(run.deadline - now, most));
        if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count()) + 1) < 0) {
            if (errno == EINTR) continue;
            return Event::gone;
        }
        if ((fds[2].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return Event::gone;
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            read_errors(run);
            if (run.progress_new) {
                run.progress_new = false;
                return Event::progress;
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            chunk.resize(output_chunk);
            const ssize_t n = ::read(run.child.out, chunk.data(), chunk.size());
            if (n > 0) {
                chunk.resize(static_cast<std::size_t>(n));
                return Event::output;
            }
            chunk.clear();
            if (n == 0 || errno != EINTR) close_pipe(run.child.out);
        }
    }
}

// What the command said on standard error after "contfrac: ", without the hint that follows
// a usage error; whole, since an argument quoted in it may hold a newline.
std::string child_message(std::string errors) {
    constexpr std::string_view prefix = "contfrac: ";
    constexpr std::string_view hint = "Try 'contfrac --help'.\n";
    if (errors.starts_with(prefix)) errors.erase(0, prefix.size());
    if (errors.ends_with(hint)) errors.erase(errors.size() - hint.size());
    if (errors.ends_with('\n')) errors.pop_back();
    return errors;
}

struct Outcome {
    int status = 200;
    std::string error; // empty: none
    std::string limit; // "time", "memory" or empty
};

// The status of a computation that has ended, and the error it ended with.
Outcome outcome_of(const ChildEnd& end, const std::string& errors, const ServeConfig& config) {
    const std::string message = child_message(errors);
    const std::string memory = "memory limit of " + bytes_text(config.memory_limit);
    if (end.exited) {
        if (end.status == 0) return {};
        if (end.status == 2) return {400, message, ""};
        if (end.status == 1) {
            // The command's words for what did not fit: "out of memory", "... needs more
            // than 3.1 GB of memory".
            if (message.ends_with("out of memory") || message.ends_with(" of memory"))
                return {422, memory + " reached: " + message, "memory"};
            return {422, message, ""};
        }
        return {500,
                "the computation could not be run (status " + std::to_string(end.status) +
                    (message.empty() ? "" : ": " + message) + ")",
                ""};
    }
    if (end.signal == SIGXCPU)
        return {422, "time limit of " + std::to_string(config.time_limit) + " s reached (CPU time)",
                "time"};
    // Under RLIMIT_AS a stack that cannot grow is a SIGSEGV, and the kernel's own shortage a
    // SIGKILL: a child that dies of a signal has most likely run out of memory.
    return {422, memory + " reached: ended by signal " + std::to_string(end.signal), "memory"};
}

std::string time_limit_text(const ServeConfig& config) {
    return "time limit of " + std::to_string(config.time_limit) + " s reached";
}

// Streams the rest of the computation: what it writes, then, if it ends short, one last
// line {"error": ...}.  False when the client is gone, so the connection is closed.
bool stream_rest(ApiRun& run, std::string& chunk, httplib::DataSink& sink) {
    bool line_open = false;
    ChildEnd end;
    for (;;) {
        if (!chunk.empty()) {
            if (!sink.write(chunk.data(), chunk.size())) return false;
            line_open = chunk.back() != '\n';
            chunk.clear();
        }
        const Event event = next_event(run, chunk, end);
        if (event == Event::output) continue;
        if (event == Event::progress) {
            // Between lines of the answer only; one drawn in the middle of a line is dropped.
            if (!line_open) chunk = progress_line(run.progress_text);
            continue;
        }
        if (event == Event::gone) return false;
        std::string last;
        if (event == Event::finished) {
            const Outcome outcome = outcome_of(end, run.errors, run.state.config);
            if (!outcome.error.empty()) last = error_line(outcome.error, outcome.limit);
        } else if (event == Event::deadline) {
            kill_child(run.child);
            last = error_line(time_limit_text(run.state.config), "time");
        } else {
            kill_child(run.child);
            last = error_line("the server is stopping");
        }
        if (!last.empty()) {
            if (line_open) last.insert(last.begin(), '\n');
            if (!sink.write(last.data(), last.size())) return false;
        }
        sink.done();
        return true;
    }
}

// The query as the request wrote it: cpp-httplib's own reading of it drops a parameter
// that repeats one before it ("arg=1&arg=1"), and operands repeat.
std::vector<std::pair<std::string, std::string>> parameters_of(const httplib::Request& req) {
    const std::size_t mark = req.target.find('?');
    if (mark == std::string::npos) return {};
    return query_parameters(std::string_view(req.target).substr(mark + 1));
}

} // namespace

void handle_api(ServerState& state, const httplib::Request& req, httplib::Response& res,
                const ServedSubcommand& sub) {
    // progress=1: the child's progress lines come in the stream as {"progress": TEXT}.
    std::vector<std::pair<std::string, std::string>> parameters = parameters_of(req);
    bool progress = false;
    std::erase_if(parameters, [&](const auto& p) {
        if (p.first != "progress") return false;
        progress = p.second == "1" || p.second == "true";
        return true;
    });
    QueryArguments line = query_arguments(sub, parameters, state.jobs);
    if (!line.error.empty()) return refuse(res, 400, line.error);

    switch (acquire_slot(state.slots, client_gone)) {
    case Admission::run:
        break;
    case Admission::full:
        res.set_header("Retry-After", "1");
        return refuse(res, 503, "every worker is busy and the queue is full: try again");
    case Admission::stopping:
        return refuse(res, 503, "the server is stopping");
    case Admission::gone:
        if (current_connection != nullptr) current_connection->close_after = true;
        return refuse(res, 503, "the client has gone");
    }
    auto run = std::make_shared<ApiRun>(state);
    std::vector<std::string> argv{"contfrac"};
    argv.insert(argv.end(), line.args.begin(), line.args.end());
    run->progress = progress;
    const std::vector<std::string> env =
        progress ? std::vector<std::string>{"CONTFRAC_PROGRESS=1", "COLUMNS=200"}
                 : std::vector<std::string>{};
    run->child = start_child(state.config.executable, argv, state.limits, env);
    if (run->child.pid < 0)
        return refuse(res, 500,
                      std::string("the computation could not be started: ") + std::strerror(errno));
    run->deadline = Clock::now() + seconds(state.config.time_limit);

    // The status waits for the first output, or for the end when there is none.
    auto chunk = std::make_shared<std::string>();
    ChildEnd end;
    switch (next_event(*run, *chunk, end)) {
    case Event::progress:
        // Work that draws progress has begun: its status is 200, and how it ends the
        // stream's last line.
        *chunk = progress_line(run->progress_text);
        [[fallthrough]];
    case Event::output:
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(ndjson,
                                         [run, chunk](std::size_t, httplib::DataSink& sink) {
                                             return stream_rest(*run, *chunk, sink);
                                         });
        return;
    case Event::finished: {
        const Outcome outcome = outcome_of(end, run->errors, state.config);
        if (outcome.error.empty()) {
            res.status = 200;
            res.set_content("", ndjson);
            return;
        }
        return refuse(res, outcome.status, outcome.error, outcome.limit);
    }
    case Event::deadline:
        return refuse(res, 422, time_limit_text(state.config), "time");
    case Event::stopping:
        return refuse(res, 503, "the server is stopping");
    case Event::gone:
        if (current_connection != nullptr) current_connection->close_after = true;
        return refuse(res, 503, "the client has gone");
    }
}

} // namespace contfrac
