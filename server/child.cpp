#include "server/child.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace contfrac {
namespace {

// The children not yet reaped, so that a stop can kill them all.  A pid leaves the set before
// it is reaped, so that no pid the kernel may reuse is ever killed.
std::mutex running_mutex;
std::set<pid_t> running;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void set_limit(int resource, std::uint64_t value) {
    if (value == 0) return;
    const rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) _exit(126);
}

// Between fork and execve only async-signal-safe calls: the server has many threads, and one
// of them may hold a lock of malloc's.
[[noreturn]] void exec_child(const char* path, char* const* argv, char* const* envp,
                             const ChildLimits& limits, int devnull, int out, int err,
                             pid_t parent) {
    // Killed with the server, even if it dies without a stop.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) _exit(126);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr); // the server blocks SIGINT and SIGTERM
    ::signal(SIGPIPE, SIG_DFL);
    if (::dup2(devnull, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0)
        _exit(126);
    // Every other descriptor closed: another request's socket or pipe held open by this
    // child would keep that client waiting for its end.
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
        for (int fd = 3; fd < 65536; ++fd)
            ::close(fd);
    set_limit(RLIMIT_AS, limits.address_space);
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    if (limits.cpu_seconds != 0) {
        const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
        if (::setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(126);
    }
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::execve(path, argv, envp);
    _exit(127);
}

ChildEnd end_of(int status) {
    ChildEnd end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

void forget(pid_t pid) {
    const std::lock_guard<std::mutex> lock(running_mutex);
    running.erase(pid);
}

} // namespace

Child::Child(Child&& other) noexcept
    : pid(std::exchange(other.pid, -1)), out(std::exchange(other.out, -1)),
      err(std::exchange(other.err, -1)), exit_fd(std::exchange(other.exit_fd, -1)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Child old(std::move(*this));
        pid = std::exchange(other.pid, -1);
        out = std::exchange(other.out, -1);
        err = std::exchange(other.err, -1);
        exit_fd = std::exchange(other.exit_fd, -1);
    }
    return *this;
}

Child::~Child() {
    if (pid > 0) {
        kill_child(*this);
        reap_child(*this);
    }
    close_fd(out);
    close_fd(err);
    close_fd(exit_fd);
}

Child start_child(const std::string& executable, const std::vector<std::string>& argv,
                  const ChildLimits& limits, const std::vector<std::string>& extra_env) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str())); // execve's type; never written
    pointers.push_back(nullptr);
    // Made before the fork: after it the child may not allocate.
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name(*entry, std::strcspn(*entry, "="));
        bool replaced = false;
        for (const std::string& extra : extra_env)
            replaced = replaced || (extra.starts_with(name) && extra.size() > name.size() &&
                                    extra[name.size()] == '=');
        if (!replaced) env.push_back(*entry);
    }
    for (const std::string& extra : extra_env)
        env.push_back(const_cast<char*>(extra.c_str()));
    env.push_back(nullptr);

    Child child;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devnull < 0) return child;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int fd : {devnull, out[0], out[1], err[0], err[1]})
            if (fd >= 0) ::close(fd);
        errno = error;
        return child;
    }
    const pid_t parent = ::getpid();
    {
        // Registered under the lock that a stop takes, so that no child escapes a stop.
        const std::lock_guard<std::mutex> lock(running_mutex);
        const pid_t pid = ::fork();
        if (pid == 0)
            exec_child(executable.c_str(), pointers.data(), env.data(), limits, devnull, out[1],
                       err[1], parent);
        if (pid > 0) running.insert(pid);
        child.pid = pid;
    }
    const int error = errno;
    ::close(devnull);
    ::close(out[1]);
    ::close(err[1]);
    child.out = out[0];
    child.err = err[0];
    if (child.pid < 0) {
        close_fd(child.out);
        close_fd(child.err);
        errno = error;
        return child;
    }
    // The pid is ours until reaped, so the pidfd names this child.
    child.exit_fd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0U));
    if (child.exit_fd >= 0) ::fcntl(child.exit_fd, F_SETFD, FD_CLOEXEC);
    return child;
}

void kill_child(const Child& child) {
    const std::lock_guard<std::mutex> lock(running_mutex);
    if (child.pid > 0 && running.count(child.pid) != 0) ::kill(child.pid, SIGKILL);
}

ChildEnd reap_child(Child& child) {
    // WNOWAIT first: the pid leaves the set of running children while it still names this
    // child, before the kernel may give it to another process.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    forget(child.pid);
    int status = 0;
    pid_t got = -1;
    do {
        got = ::waitpid(child.pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    child.pid = -1;
    return got > 0 ? end_of(status) : ChildEnd{};
}

bool try_reap_child(Child& child, ChildEnd& end) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == 0)
        return false;
    forget(child.pid);
    int status = 0;
    if (::waitpid(child.pid, &status, 0) > 0) end = end_of(status);
    child.pid = -1;
    return true;
}

void kill_all_children() {
    const std::lock_guard<std::mutex> lock(running_mutex);
    for (const pid_t pid : running)
        ::kill(pid, SIGKILL);
}

} // namespace contfrac
