// The HTTP side of contfrac serve.  cpp-httplib reads the requests and writes the responses;
// the server gives it its own socket stream, which bounds what a client may hold (the bytes
// and the time of a request's head, the time of each read and write, a stop), and one
// handler, the routing below, ahead of the library's own.

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include "server/assets.hpp"
#include "server/child.hpp"
#include "server/server.hpp"
#include "server/slots.hpp"

namespace contfrac {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// What a connection may hold.  The head of a request (its line and headers) must come whole
// within head_time and head_bytes: cpp-httplib caps one line at 8 KiB (a longer request
// line is its 414) but neither the count of header lines nor the time they take.
constexpr seconds read_timeout{5};  // for each read
constexpr seconds write_timeout{5}; // for each write
constexpr seconds head_time{10};
constexpr std::size_t head_bytes = std::size_t{64} * 1024;
constexpr std::size_t output_chunk = std::size_t{64} * 1024;
constexpr seconds idle_time{5}; // between the requests of a connection
constexpr std::size_t requests_per_connection = 100;
constexpr seconds write_slack{30}; // beyond the time limit, for a response to go out
constexpr milliseconds slice{100}; // a stop is noticed within this
constexpr std::size_t error_text_bytes = 4096;

const char* const ndjson = "application/x-ndjson; charset=utf-8";
const char* const json = "application/json; charset=utf-8";

struct ServerState {
    const ServeConfig& config;
    Slots slots;
    std::atomic<bool> stopping{false};
    int port = 0;
    std::vector<std::string> hosts; // the names a Host header may give, before ":port"
    std::string jobs;               // --jobs of the children of sqrt and pell
    ChildLimits limits;
    explicit ServerState(const ServeConfig& c) : config(c) {}
};

// A JSON string of text: quotes, backslashes and control characters escaped, and each byte
// that is no part of valid UTF-8 replaced by U+FFFD, so that the line always parses.
std::string json_string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string s = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '"' || byte == '\\') {
                s += '\\';
                s += static_cast<char>(byte);
            } else if (byte < 0x20) {
                s += "\\u00";
                s += hex[byte >> 4];
                s += hex[byte & 15];
            } else {
                s += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte (RFC 3629): no
        // overlong form, no surrogate, nothing beyond U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (byte >= 0xc2 && byte <= 0xdf) {
            length = 2;
        } else if (byte >= 0xe0 && byte <= 0xef) {
            length = 3;
            if (byte == 0xe0) low = 0xa0;
            if (byte == 0xed) high = 0x9f;
        } else if (byte >= 0xf0 && byte <= 0xf4) {
            length = 4;
            if (byte == 0xf0) low = 0x90;
            if (byte == 0xf4) high = 0x8f;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xbf;
        }
        if (valid) {
            s.append(text.substr(i, length));
            i += length;
        } else {
            s += "\\ufffd";
            ++i;
        }
    }
    s += '"';
    return s;
}

// {"error": why} as one line, with "limit" when a limit stopped the work.
std::string error_line(std::string_view why, std::string_view limit = {}) {
    std::string line = "{\"error\":" + json_string(why);
    if (!limit.empty()) line += ",\"limit\":" + json_string(limit);
    return line + "}\n";
}

void refuse(httplib::Response& res, int status, std::string_view why, std::string_view limit = {}) {
    res.status = status;
    res.set_content(error_line(why, limit), json);
}

// "1 GiB", "512 MiB", or bytes.
std::string bytes_text(std::uint64_t bytes) {
    for (const auto& [shift, unit] :
         {std::pair<int, const char*>{30, "GiB"}, {20, "MiB"}, {10, "KiB"}})
        if (bytes >= (std::uint64_t{1} << shift) && bytes % (std::uint64_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + " " + unit;
    return std::to_string(bytes) + " bytes";
}

// The socket of a connection as cpp-httplib reads and writes it.  Every wait is cut into
// slices so that a stop ends it at once.
class Connection final : public httplib::Stream {
  public:
    Connection(int socket, const ServerState& state) : socket_(socket), state_(state) {}

    // A new request: its head gets the budget of bytes and time afresh.
    void start_request() {
        head_left_ = head_bytes;
        const Clock::time_point now = Clock::now();
        read_deadline_ = now + head_time;
        write_deadline_ = now + seconds(state_.config.time_limit) + write_slack;
    }

    // Waits up to timeout, and never past deadline, for events on the socket.
    bool wait_for(short events, Clock::duration timeout, Clock::time_point deadline) const {
        const Clock::time_point end = std::min(Clock::now() + timeout, deadline);
        for (;;) {
            if (state_.stopping) return false;
            const Clock::time_point now = Clock::now();
            if (now >= end) return false;
            const auto wait = std::chrono::duration_cast<milliseconds>(
                std::min<Clock::duration>(end - now, slice));
            pollfd fd{socket_, events, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(wait.count()) + 1);
            if (ready < 0 && errno != EINTR) return false;
            if (ready > 0) return (fd.revents & (events | POLLHUP | POLLERR)) != 0;
        }
    }

    // Whether the client has closed its side: a request in flight has no one to answer.
    bool client_gone() const {
        pollfd fd{socket_, POLLRDHUP, 0};
        return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    bool has_buffered() const { return begin_ < end_; }
    bool read_failed() const { return read_failed_; }
    int socket_fd() const { return socket_; }
    bool close_after = false; // the request had a body, left unread

    bool is_readable() const override {
        return has_buffered() || wait_for(POLLIN, read_timeout, read_deadline_);
    }

    bool is_writable() const override { return wait_for(POLLOUT, write_timeout, write_deadline_); }

    ssize_t read(char* ptr, size_t size) override {
        if (!has_buffered()) {
            // Out of bytes or time for the head: the library answers 400 or 414 if it can, and
            // the connection ends after it, so that no client holds it by starting anew.
            if (head_left_ == 0 || !wait_for(POLLIN, read_timeout, read_deadline_)) {
                read_failed_ = true;
                return -1;
            }
            const ssize_t n =
                ::recv(socket_, buffer_.data(), std::min(buffer_.size(), head_left_), MSG_DONTWAIT);
            if (n < 0 && errno == EAGAIN) return read(ptr, size);
            if (n <= 0) {
                read_failed_ = true;
                return -1;
            }
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            head_left_ -= end_;
        }
        const std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            if (!wait_for(POLLOUT, write_timeout, write_deadline_)) return -1;
            const ssize_t n = ::send(socket_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            numeric(address, length, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            numeric(address, length, ip, port);
    }

    socket_t socket() const override { return socket_; }

    static void numeric(const sockaddr_storage& address, socklen_t length, std::string& ip,
                        int& port) {
        std::array<char, NI_MAXHOST> host{};
        std::array<char, NI_MAXSERV> service{};
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host.data(),
                          host.size(), service.data(), service.size(),
                          NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return;
        ip = host.data();
        port = static_cast<int>(std::strtol(service.data(), nullptr, 10));
    }

  private:
    int socket_;
    const ServerState& state_;
    std::array<char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t head_left_ = head_bytes;
    bool read_failed_ = false;
    Clock::time_point read_deadline_{};
    Clock::time_point write_deadline_{};
};

// The connection this thread serves: cpp-httplib runs a request's handlers on the thread that
// reads it, and they ask whether its client is still there.
thread_local Connection* current_connection = nullptr;

bool client_gone() {
    return current_connection != nullptr && current_connection->client_gone();
}

// cpp-httplib's server over our connections, as its SSLServer is over TLS ones: the same
// keep-alive loop around the library's reading and answering of each request.
class HttpServer final : public httplib::Server {
  public:
    explicit HttpServer(const ServerState& state) : state_(state) {}

    // The address bound, numeric, for the URL.
    bool bound_address(std::string& ip, int& port, bool& loopback) const {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getsockname(svr_sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        Connection::numeric(address, length, ip, port);
        if (address.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
            loopback = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
        } else {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
            loopback =
                IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) != 0 ||
                (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) != 0 && v6->sin6_addr.s6_addr[12] == 127);
            ip = "[" + ip + "]";
        }
        return true;
    }

    // cpp-httplib listens with a backlog of 5, its build's constant: a class's burst of
    // connections would overflow it, and each connection refused waits a second to try
    // again.  Listening again on the bound socket only widens the queue.
    void widen_backlog() const { ::listen(svr_sock_, SOMAXCONN); }

  private:
    bool process_and_close_socket(socket_t sock) override {
        Connection connection(sock, state_);
        current_connection = &connection;
        bool ok = false;
        for (std::size_t left = requests_per_connection; left > 0 && !state_.stopping; --left) {
            if (!connection.has_buffered() &&
                !connection.wait_for(POLLIN, idle_time, Clock::time_point::max()))
                break;
            connection.start_request();
            bool closed = false;
            ok = process_request(connection, left == 1, closed, nullptr);
            if (!ok || closed || connection.read_failed() || connection.close_after) break;
        }
        current_connection = nullptr;
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    const ServerState& state_;
};

// ---- the API ----

// A computation in flight: its child and its slot, given back when the response that streams
// it is gone, whether whole, cut by the client, or for a HEAD.
struct ApiRun {
    ServerState& state;
    Child child; // destroyed (killed and reaped) before the slot is given back
    Clock::time_point deadline{};
    std::string errors; // the child's standard error, its first bytes
    explicit ApiRun(ServerState& s) : state(s) {}
    ApiRun(const ApiRun&) = delete;
    ApiRun& operator=(const ApiRun&) = delete;
    ~ApiRun() {
        child = Child{};
        release_slot(state.slots);
    }
};

enum class Event { output, finished, deadline, gone, stopping };

void close_pipe(int& fd) {
    ::close(fd);
    fd = -1;
}

void read_errors(ApiRun& run) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(run.child.err, buffer.data(), buffer.size());
    if (n <= 0) {
        if (n == 0 || errno != EINTR) close_pipe(run.child.err);
        return;
    }
    const std::size_t room = error_text_bytes - std::min(error_text_bytes, run.errors.size());
    run.errors.append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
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
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) read_errors(run);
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

void handle_api(ServerState& state, const httplib::Request& req, httplib::Response& res,
                const ServedSubcommand& sub) {
    QueryArguments line = query_arguments(sub, parameters_of(req), state.jobs);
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
    run->child = start_child(state.config.executable, argv, state.limits);
    if (run->child.pid < 0)
        return refuse(res, 500,
                      std::string("the computation could not be started: ") + std::strerror(errno));
    run->deadline = Clock::now() + seconds(state.config.time_limit);

    // The status waits for the first output, or for the end when there is none.
    auto chunk = std::make_shared<std::string>();
    ChildEnd end;
    switch (next_event(*run, *chunk, end)) {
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

// ---- routing ----

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The Host header names this server: the address listened on, the one the request came in
// on, or loopback, with the port.  Any other name is a page of another origin whose name
// was pointed at this machine (DNS rebinding).
bool host_allowed(const ServerState& state, const httplib::Request& req) {
    if (req.get_header_value_count("Host") != 1) return false;
    const std::string host = lower(req.get_header_value("Host"));
    const std::string port = ":" + std::to_string(state.port);
    std::vector<std::string> names = state.hosts;
    if (!req.local_addr.empty())
        names.push_back(req.local_addr.find(':') != std::string::npos ? "[" + req.local_addr + "]"
                                                                      : req.local_addr);
    for (const std::string& name : names)
        if (host == name + port || (state.port == 80 && host == name)) return true;
    return false;
}

void handle_asset(const httplib::Request& req, httplib::Response& res) {
    const Asset asset = find_asset(req.path);
    if (asset.content_type.empty()) return refuse(res, 404, "not found: " + req.path);
    // The status left to the library: 206 for a Range.
    res.set_header("Cache-Control", "no-cache");
    const std::string_view bytes = asset.bytes;
    res.set_content_provider(
        bytes.size(), std::string(asset.content_type),
        [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(bytes.data() + offset, length);
        });
}

httplib::Server::HandlerResponse route(ServerState& state, const httplib::Request& req,
                                       httplib::Response& res) {
    if (current_connection != nullptr &&
        (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")))
        current_connection->close_after = true; // its body is never read
    if (!host_allowed(state, req)) {
        refuse(res, 403,
               "the Host header names another server: " +
                   std::string(req.get_header_value("Host")));
    } else if (req.method != "GET" && req.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        refuse(res, 405, "method not allowed: " + req.method);
    } else if (req.path.starts_with("/api/")) {
        const std::string name = req.path.substr(5);
        const auto sub = std::find_if(state.config.served.begin(), state.config.served.end(),
                                      [&](const ServedSubcommand& s) { return s.name == name; });
        if (sub == state.config.served.end())
            refuse(res, 404, "no such subcommand: " + name);
        else
            handle_api(state, req, res, *sub);
    } else {
        handle_asset(req, res);
    }
    return httplib::Server::HandlerResponse::Handled;
}

// The library's own refusals (a request line over 8 KiB, a malformed request) get a body
// in the same manner.
httplib::Server::HandlerResponse describe_error(const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const char* why = "the request cannot be answered";
    switch (res.status) {
    case 400:
        why = "bad request";
        break;
    case 413:
        why = "a request body, which nothing here takes";
        break;
    case 414:
        why = "request line too long (over 8 KiB)";
        break;
    case 416:
        why = "range not satisfiable";
        break;
    default:
        break;
    }
    res.set_content(error_line(why), json);
    return httplib::Server::HandlerResponse::Handled;
}

// The page needs no inline script or style (KaTeX is run with katex.render, which sets
// styles through the DOM, never as attributes); images and downloads of the pictures are
// data: and blob: URLs.
const char* const content_security_policy =
    "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'; form-action 'none'";

void configure(HttpServer& server, ServerState& state) {
    const std::size_t threads = state.slots.workers + state.slots.queue + 32;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_default_headers({{"Content-Security-Policy", content_security_policy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"}});
    server.set_pre_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
        return route(state, req, res);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(describe_error));
    server.set_payload_max_length(0);
    server.set_keep_alive_max_count(requests_per_connection);
    server.set_keep_alive_timeout(idle_time.count());
    // The listening socket: SO_REUSEADDR alone (the library's default adds SO_REUSEPORT,
    // with which a second server would share a busy port instead of failing), and closed in
    // the children.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    });
}

void open_browser(const std::string& url) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::string program = "xdg-open";
    std::string argument = url;
    std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "contfrac: cannot open a browser (xdg-open: %s); open %s\n",
                     std::strerror(error), url.c_str());
        return;
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

// The host as getaddrinfo takes it: "[::1]" is "::1".
std::string bare_host(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

} // namespace

int run_server(const ServeConfig& config, std::string& failure) {
    // SIGINT and SIGTERM blocked in every thread to come, and taken here by sigwait.
    sigset_t stop_signals;
    ::sigemptyset(&stop_signals);
    ::sigaddset(&stop_signals, SIGINT);
    ::sigaddset(&stop_signals, SIGTERM);
    sigset_t old_mask;
    ::pthread_sigmask(SIG_BLOCK, &stop_signals, &old_mask);

    ServerState state(config);
    state.slots.workers = std::max(1u, config.workers);
    state.slots.queue = std::max<std::size_t>(64, 2 * state.slots.workers);
    // The machine shared among the workers; each child of sqrt or pell gets its part.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto jobs = std::max<std::size_t>(1, cores / state.slots.workers);
    state.jobs = std::to_string(jobs);
    state.limits.cpu_seconds = config.time_limit * jobs + 1;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space: no RLIMIT_AS lets it start.
    state.limits.address_space = 0;
#else
    state.limits.address_space = config.memory_limit;
#endif

    const std::string host = bare_host(config.host);
    // A name that resolves to nothing is said so, not as the errno a failed bind leaves.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); error != 0) {
        failure = "cannot listen on " + config.host + ": " + ::gai_strerror(error);
        ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        return 1;
    }
    ::freeaddrinfo(found);

    HttpServer server(state);
    configure(server, state);
    errno = 0;
    bool bound = false;
    if (config.port == 0) {
        bound = server.bind_to_any_port(host) > 0;
    } else {
        bound = server.bind_to_port(host, config.port);
    }
    std::string ip;
    int port = 0;
    bool loopback = false;
    if (!bound || !server.bound_address(ip, port, loopback)) {
        const int error = errno;
        failure = "cannot listen on " + config.host + " port " + std::to_string(config.port) +
                  (error != 0 ? std::string(": ") + std::strerror(error) : "");
        ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        return 1;
    }
    server.widen_backlog();
    state.port = port;
    state.hosts = {"localhost", "127.0.0.1", "[::1]", lower(ip)};
    state.hosts.push_back(lower(host.find(':') != std::string::npos ? "[" + host + "]" : host));

    const std::string url = "http://" + ip + ":" + std::to_string(port) + "/";
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "contfrac: serving the page at %s; Ctrl-C stops\n", url.c_str());
    if (!loopback)
        std::fprintf(stderr,
                     "contfrac: warning: listening on %s, the page and its computations are "
                     "reachable from the network\n",
                     config.host.c_str());

    std::atomic<bool> listen_failed{false};
    std::atomic<bool> listening_ended{false};
    std::thread listener([&] {
        if (!server.listen_after_bind()) {
            listen_failed = true;
            ::kill(::getpid(), SIGTERM);
        }
        listening_ended = true;
    });
    if (config.open)
        open_browser(loopback ? url : "http://127.0.0.1:" + std::to_string(port) + "/");

    int signal = 0;
    while (::sigwait(&stop_signals, &signal) != 0) {
    }
    // Stop accepting, end every computation, and let each connection see the stop.
    state.stopping = true;
    stop_slots(state.slots);
    kill_all_children();
    // A stop before the listening loop has begun would be lost: asked again until it ends.
    while (!listening_ended) {
        server.stop();
        std::this_thread::sleep_for(milliseconds(10));
    }
    listener.join();
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (listen_failed) {
        failure = "the server stopped listening on " + url;
        return 1;
    }
    return 0;
}

} // namespace contfrac
