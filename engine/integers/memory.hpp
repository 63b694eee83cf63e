#pragma once

// Memory of the engine: allocation that ends the process cleanly when it fails, and what the
// process may use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "integer.hpp"

namespace contfrac {

// Makes GMP and FLINT allocate through functions that, when memory runs out, call on_exit
// (which may be null: it must be safe in any thread, with no lock and no allocation), write
// "contfrac: out of memory" on standard error and end the process with status 1.  By
// default they print a message (FLINT to standard output) and abort; neither library may be
// left by an exception.  Call once, before any big integer exists: GMP frees a block with
// the functions of the time.
void install_allocators(void (*on_exit)());

// For a host that outlives the work it runs (the Python module): as install_allocators, but
// a failed allocation first gives back a reserve of reserve_bytes, held for this, and tries
// again.  When that serves, the work goes on and memory_ran_out() tells its next check, which
// may end it by an exception of its own, outside the libraries.  An allocation that even the
// reserve cannot serve calls on_failure (which may not return: a thread of work may wait
// there for the end of the process), then ends the process as above.
void install_reserve_allocators(std::size_t reserve_bytes, void (*on_failure)());

// Whether the reserve was given back since it was last taken.
bool memory_ran_out();

// Takes the reserve again if it was given back; false when memory is still too short for it.
bool restore_reserve();

// What those functions do on failure, for any other place that runs out of memory where it
// cannot be caught: once in the process, whichever threads call it.
[[noreturn]] void exit_out_of_memory();

// The bytes this process may use: the least of RLIMIT_AS, the memory.max of its cgroup and
// its parents', and the physical memory.
std::uint64_t usable_memory();

// A bound on what this process may hold, and which it is: "RLIMIT_AS", "the cgroup's
// memory.max", "available memory" (MemAvailable of /proc/meminfo, what can be had without
// swapping) or "physical memory".  RLIMIT_AS bounds the address space, which counts more
// than the resident memory the others bound: each thread's stack and heap reserve theirs.
struct MemoryBound {
    std::uint64_t bytes = 0;
    std::string source;
    bool address_space = false;
};

// The bounds that are set, the least first.
std::vector<MemoryBound> memory_bounds();

// The bytes of address space that RLIMIT_AS still leaves this process (its VmSize counted),
// or none when the limit is not set.
std::optional<std::uint64_t> address_space_left();

// Work that cannot fit: what it is and a lower bound of what it needs.
struct NotEnoughMemory {
    std::string work;
    std::uint64_t bytes = 0;
};

// A lower bound of the bytes of the fundamental solution (x, y) of x^2 - n y^2 = 1 once the
// first half of the period of sqrt(n) is known to have at least terms terms.  The convergent
// numerators grow at least as the Fibonacci numbers, p_j >= phi^j, and x >= p_{m-1}^2 / Q_m
// with Q_m < 2 sqrt(n) (the odd period gives more, x > 2 p_m^2); y >= x / sqrt(2n) as
// x^2 = 1 + n y^2 <= 2 n y^2.
std::uint64_t pell_bytes_at_least(const Integer& n, std::uint64_t terms);

// A lower bound of the bytes of the j-th solution (x_j, y_j) from the first, x_1: the unit
// e = x_1 + y_1 sqrt(n) > x_1 gives x_j > e^j / 2 (as x_j - y_j sqrt(n) = e^-j < 1), so
// log2 x_j > j log2 e - 1, and y_j >= x_j / sqrt(2n) again.
std::uint64_t pell_power_bytes_at_least(const Integer& n, const Integer& x1, std::uint64_t j);

} // namespace contfrac
