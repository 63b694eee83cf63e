#pragma once

// A computation in a child process: the server's own executable run with a subcommand's
// arguments, under RLIMIT_AS and RLIMIT_CPU, its standard input /dev/null, its standard output
// and error read through pipes.  The parent keeps the wall deadline and kills the child.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace contfrac {

struct ChildLimits {
    std::uint64_t address_space = 0; // bytes of RLIMIT_AS; 0 sets none
    std::uint64_t cpu_seconds = 0;   // RLIMIT_CPU; 0 sets none
};

// How a child ended, once reaped.
struct ChildEnd {
    bool exited = false; // by exit, with status; otherwise by signal
    int status = 0;
    int signal = 0;
};

// A running child.  Moved, never copied; its destructor kills and reaps it, so that no child
// outlives the request that started it.
struct Child {
    pid_t pid = -1;
    int out = -1; // read ends of its standard output and standard error
    int err = -1;
    int exit_fd = -1; // a pidfd, readable once it has ended; -1 where the kernel has none
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();
};

// Starts executable with argv (argv[0] included), its environment the server's with the
// NAME=VALUE entries of extra_env added or replacing.  Returns a child with pid -1 and sets
// errno when it cannot.
Child start_child(const std::string& executable, const std::vector<std::string>& argv,
                  const ChildLimits& limits, const std::vector<std::string>& extra_env = {});

// Kills the child with SIGKILL, unless reaped already.
void kill_child(const Child& child);

// Waits for the child to end and reaps it; its pipes stay open for what is left in them.
ChildEnd reap_child(Child& child);

// Reaps the child if it has ended, into end; false while it runs.
bool try_reap_child(Child& child, ChildEnd& end);

// Kills every child still running, from any thread: the server's stop.
void kill_all_children();

} // namespace contfrac
