#pragma once

// Running a built program as a user does: its standard streams chosen, its output and exit
// status collected.

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace process {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last n bytes of text, or all of it when it is shorter: an expectation on the end of a
// text too short then reports the text, where substr would throw.
inline std::string tail(const std::string& text, std::size_t n) {
    return text.size() > n ? text.substr(text.size() - n) : text;
}

inline std::string read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

enum class Input { end_of_file, closed, pipe };
// nonblocking_pipe: a pipe whose writes fail with EAGAIN while it is full, a failure that
// passes once the reader has read.
enum class Output { pipe, nonblocking_pipe, full_device, closed };

struct Child {
    pid_t pid = -1;
    int to_stdin = -1; // write end, for Input::pipe
    int from_stdout = -1;
    int from_stderr = -1;
};

enum class Sigpipe { default_action, ignored };

// Starts argv[0] with argv; standard error goes to a pipe, or to error_fd when given.
inline Child start(const std::vector<std::string>& argv, Input input, Output output,
                   int error_fd = -1, Sigpipe sigpipe = Sigpipe::default_action) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2];
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (input) {
    case Input::end_of_file:
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        break;
    case Input::closed:
        posix_spawn_file_actions_addclose(&actions, 0);
        break;
    case Input::pipe:
        EXPECT_EQ(pipe(in), 0);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        break;
    }
    switch (output) {
    case Output::pipe:
    case Output::nonblocking_pipe:
        EXPECT_EQ(pipe(out), 0);
        if (output == Output::nonblocking_pipe) {
            EXPECT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
        }
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        break;
    case Output::full_device:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Output::closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, error_fd >= 0 ? error_fd : err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    // A write to a program that has already ended fails with EPIPE instead of killing the
    // test; the program itself gets the default action, as from a shell, unless it is to
    // inherit the test's ignored SIGPIPE and see EPIPE itself.
    std::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    if (sigpipe == Sigpipe::default_action) sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, pointers[0], &actions, &attributes, pointers.data(), environ),
              0);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : {in[0], out[1], err[1]})
        if (fd >= 0) close(fd);
    child.to_stdin = in[1];
    child.from_stdout = out[0];
    child.from_stderr = err[0];
    return child;
}

// The exit status, or 128 + the signal that ended the child.
inline int wait_for(const Child& child) {
    int status = 0;
    EXPECT_EQ(waitpid(child.pid, &status, 0), child.pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Finished {
    std::string out;
    std::string err;
    int status = -1;
};

// Closes the child's input, reads its output to the end and waits for it.
inline Finished finish(Child& child) {
    Finished f;
    if (child.to_stdin >= 0) close(child.to_stdin);
    if (child.from_stdout >= 0) {
        f.out = read_all(child.from_stdout);
        close(child.from_stdout);
    }
    f.err = read_all(child.from_stderr);
    close(child.from_stderr);
    f.status = wait_for(child);
    return f;
}

} // namespace process
