#pragma once

// A client's connection as cpp-httplib reads and writes it: the server's own socket stream,
// which bounds what a client may hold (the bytes and the time of a request's head, the time
// of each read and write, a stop), and cpp-httplib's server over such connections.

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include <httplib.h>
#include <sys/socket.h>

#include "server/state.hpp"

namespace contfrac {

using Clock = std::chrono::steady_clock;

// What a connection may hold.  The head of a request (its line and headers) must come whole
// within head_time and head_bytes: cpp-httplib caps one line at 8 KiB (a longer request
// line is its 414) but neither the count of header lines nor the time they take.
inline constexpr std::chrono::seconds read_timeout{5}; // for each read
// A reader may pause: a browser busy drawing, a phone on a slow network.  Every write of a
// response is bounded anyway by its deadline, the time limit and write_slack.
inline constexpr std::chrono::seconds write_timeout{30}; // for each write
inline constexpr std::chrono::seconds head_time{10};
inline constexpr std::size_t head_bytes = std::size_t{64} * 1024;
inline constexpr std::chrono::seconds idle_time{5}; // between the requests of a connection
inline constexpr std::size_t requests_per_connection = 100;
inline constexpr std::chrono::seconds write_slack{30}; // beyond the time limit, to go out
inline constexpr std::chrono::milliseconds slice{100}; // a stop is noticed within this

// The socket of a connection as cpp-httplib reads and writes it.  Every wait is cut into
// slices so that a stop ends it at once.
class Connection final : public httplib::Stream {
  public:
    Connection(int socket, const ServerState& state) : socket_(socket), state_(state) {}

    // A new request: its head gets the budget of bytes and time afresh.
    void start_request();

    // Waits up to timeout, and never past deadline, for events on the socket.
    bool wait_for(short events, Clock::duration timeout, Clock::time_point deadline) const;

    // Whether the client has closed its side: a request in flight has no one to answer.
    bool client_gone() const;

    bool has_buffered() const { return begin_ < end_; }
    bool read_failed() const { return read_failed_; }
    int socket_fd() const { return socket_; }
    bool close_after = false; // the request had a body, left unread

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

    // The numeric host and port of an address.
    static void numeric(const sockaddr_storage& address, socklen_t length, std::string& ip,
                        int& port);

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
extern thread_local Connection* current_connection;

bool client_gone();

// cpp-httplib's server over our connections, as its SSLServer is over TLS ones: the same
// keep-alive loop around the library's reading and answering of each request.
class HttpServer final : public httplib::Server {
  public:
    explicit HttpServer(const ServerState& state) : state_(state) {}

    // The address bound, numeric, for the URL.
    bool bound_address(std::string& ip, int& port, bool& loopback) const;

    // cpp-httplib listens with a backlog of 5, its build's constant: a class's burst of
    // connections would overflow it, and each connection refused waits a second to try
    // again.  Listening again on the bound socket only widens the queue.
    void widen_backlog() const;

  private:
    bool process_and_close_socket(socket_t sock) override;

    const ServerState& state_;
};

} // namespace contfrac
