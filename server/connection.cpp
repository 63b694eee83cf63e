/*
 * Serves one accepted socket: it hands the HTTP library bytes in and out under time and size
 * limits, and runs requests on the socket until one of them ends the connection.
 * process_and_close_socket puts a Connection on its stack, publishes it to its thread through
 * current_connection, and calls start_request before each request to renew the limits. Reads and
 * writes then sleep in wait_for, which wakes often enough to notice a server stop. Code deeper in
 * the same thread, such as the API handler, reaches the socket through current_connection to see
 * whether the client has left or to ask for a close.
 */
#include "server/connection.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace contfrac {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Must run before each request, or the next one inherits spent limits. The write deadline spans
// the computation's whole time limit plus slack, so an answer that uses all its time can still
// send its last line.
void Connection::start_request() {
    head_left_ = head_bytes;
    const Clock::time_point now = Clock::now();
    read_deadline_ = now + head_time;
    write_deadline_ = now + seconds(state_.config.time_limit) + write_slack;
}

// True also on a hangup or error, so that the following recv or send reports it; false on a stop,
// a timeout or a failed poll.
bool Connection::wait_for(short events, Clock::duration timeout, Clock::time_point deadline) const {
    const Clock::time_point end = std::min(Clock::now() + timeout, deadline);
    for (;;) {
        if (state_.stopping) return false;
        const Clock::time_point now = Clock::now();
        if (now >= end) return false;
        const auto wait =
            std::chrono::duration_cast<milliseconds>(std::min<Clock::duration>(end - now, slice));
        pollfd fd{socket_, events, 0};
        // The cast drops fractions: with 0.4 ms left it gives 0, and without the 1 added poll
        // would return at once and the loop would spin.
        const int ready = ::poll(&fd, 1, static_cast<int>(wait.count()) + 1);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) return (fd.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// A client that has only shut down its sending side counts as gone too. The zero timeout keeps
// this from blocking.
bool Connection::client_gone() const {
    pollfd fd{socket_, POLLRDHUP, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool Connection::is_readable() const {
    return has_buffered() || wait_for(POLLIN, read_timeout, read_deadline_);
}

bool Connection::is_writable() const {
    return wait_for(POLLOUT, write_timeout, write_deadline_);
}

ssize_t Connection::read(char* ptr, size_t size) {
    if (!has_buffered()) {
        // Out of bytes or time for the head: the library answers 400 or 414 if it can, and
        // the connection ends after it, so that no client holds it by starting anew.
        if (head_left_ == 0 || !wait_for(POLLIN, read_timeout, read_deadline_)) {
            read_failed_ = true;
            return -1;
        }
        // Capped by head_left_, so the subtraction below cannot wrap around.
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
    // If 500 bytes came and size is 200, the other 300 stay between begin_ and end_ for the next
    // call.
    const std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
}

// May send less than size and returns the count. A retry renews write_timeout, but write_deadline_
// still bounds the whole.
ssize_t Connection::write(const char* ptr, size_t size) {
    for (;;) {
        if (!wait_for(POLLOUT, write_timeout, write_deadline_)) return -1;
        const ssize_t n = ::send(socket_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
    }
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        numeric(address, length, ip, port);
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        numeric(address, length, ip, port);
}

// Numeric flags avoid a name lookup; on failure ip and port keep their values.
void Connection::numeric(const sockaddr_storage& address, socklen_t length, std::string& ip,
                         int& port) {
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host.data(), host.size(),
                      service.data(), service.size(), NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host.data();
    port = static_cast<int>(std::strtol(service.data(), nullptr, 10));
}

thread_local Connection* current_connection = nullptr;

bool client_gone() {
    return current_connection != nullptr && current_connection->client_gone();
}

bool HttpServer::bound_address(std::string& ip, int& port, bool& loopback) const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(svr_sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    Connection::numeric(address, length, ip, port);
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        loopback = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    } else {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        // Either ::1 or an IPv4 loopback mapped into IPv6, whose first IPv4 byte is byte 12.
        loopback = IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) != 0 ||
                   (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) != 0 && v6->sin6_addr.s6_addr[12] == 127);
        ip = "[" + ip + "]";
    }
    return true;
}

void HttpServer::widen_backlog() const {
    ::listen(svr_sock_, SOMAXCONN);
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    Connection connection(sock, state_);
    current_connection = &connection;
    bool ok = false;
    for (std::size_t left = requests_per_connection; left > 0 && !state_.stopping; --left) {
        // Bytes already buffered no longer show in poll, so a pipelined request must skip the
        // wait.
        if (!connection.has_buffered() &&
            !connection.wait_for(POLLIN, idle_time, Clock::time_point::max()))
            break;
        connection.start_request();
        bool closed = false;
        ok = process_request(connection, left == 1, closed, nullptr);
        if (!ok || closed || connection.read_failed() || connection.close_after) break;
    }
    // Cleared because the Connection dies with this call while the thread may go on to serve
    // others.
    current_connection = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace contfrac
