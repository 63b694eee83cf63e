// contfrac serve's start and stop: the address resolved and bound, the URL written, the
// listening thread, and SIGINT or SIGTERM taken by sigwait to end every computation and
// connection.  The connections are in connection, the answers in routing and api.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "server/child.hpp"
#include "server/connection.hpp"
#include "server/routing.hpp"
#include "server/server.hpp"
#include "server/slots.hpp"
#include "server/state.hpp"

namespace contfrac {
namespace {

using std::chrono::milliseconds;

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
    // The cores shared among the workers; each child of sqrt or pell gets its part.
    const auto jobs = std::max<std::size_t>(1, config.cores / state.slots.workers);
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