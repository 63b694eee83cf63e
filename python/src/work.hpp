#pragma once

// Long work off the GIL.  The work runs on one of the module's threads while the caller's
// thread, the GIL released, waits for it in slices of a few milliseconds and between them takes
// the GIL to run Python's signal handlers: Ctrl-C raises KeyboardInterrupt at once, whatever
// call of GMP, FLINT or Arb the work is in.  The work is then told to stop, and stops at its
// next check (a Progress call or a step report); the job owns all it uses, so it may outlive
// the call.  Small work runs on the caller's thread with the GIL held: releasing and taking
// it back costs more than such work, and threads calling at once would queue on it.
//
// Memory: a failed allocation gives back the module's reserve and the work stops at its next
// check with MemoryError; one the reserve cannot serve ends a thread of work where it is, its
// caller raising MemoryError (the thread waits for the end of the process, its memory held).

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/integers/integer.hpp"
#include "engine/integers/memory.hpp"

namespace contfrac {

// Thrown from a check inside the work once it is told to stop; no one sees it.
struct Stopped {};

// Thrown by the work, raised in Python as MemoryError and CertificationError.
struct MemoryFailure {
    std::string message;
};
struct CertificationFailure {
    std::string message;
    std::vector<Integer> terms; // those certified
};

// The work that the calls of a thread are doing, named as the call is ("pell 2 with 1000000
// solutions"), for a MemoryError that no size foretold.
std::string& current_work();

// Names the thread's work while it lives.
struct WorkName {
    explicit WorkName(std::string name) : before(std::exchange(current_work(), std::move(name))) {}
    WorkName(const WorkName&) = delete;
    WorkName& operator=(const WorkName&) = delete;
    ~WorkName() { current_work() = std::move(before); }
    std::string before;
};

// What a MemoryError says of the work named.
MemoryFailure out_of_memory(const std::string& work);

struct StopFlag {
    std::atomic<bool> stop{false};
    std::string work = current_work();
};

// Throws Stopped once the flag is set, and MemoryFailure once an allocation has failed.
inline void stop_if_asked(const StopFlag& flag) {
    if (flag.stop.load(std::memory_order_relaxed)) throw Stopped{};
    if (memory_ran_out()) throw out_of_memory(flag.work);
}

// What a thread of work and its caller share; the thread holds it to its end.
struct WorkShare {
    StopFlag flag;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    std::exception_ptr out_of_memory; // made beforehand, for an allocation that cannot be served
};

// The share of the work a thread of the module's is doing, or null.
WorkShare*& current_share();

// Made before the work: makes the module's allocation give back its reserve, and names
// the work of a failure the reserve cannot serve.
void install_module_allocators();

// Takes the reserve back before new work, when it was given back.
void restore_module_reserve();

// Waits for the work with the GIL released, running the signal handlers between slices;
// on an exception from them (KeyboardInterrupt) tells the work to stop and raises it.
// Rethrows the work's own failure.
void wait_for_work(WorkShare& share);

// Runs job on an idle thread of the module's, or on a new one when none is idle.  The threads
// are kept: a new thread per call would cost more than small work, and would start each time
// without the constants Arb keeps for each thread (pi to the precision last asked).
void run_on_worker(std::function<void()> job);

// Waits up to seconds for every job to end, abandoned ones included: at exit, so that none is
// still in the middle of the libraries when the process tears them down.
void wait_for_all_work(double seconds);

template <class Result, class Work>
Result run_work(Work work, bool small) {
    restore_module_reserve();
    if (small) {
        const StopFlag never;
        try {
            return work(never);
        } catch (const std::bad_alloc&) {
            throw out_of_memory(never.work);
        }
    }
    struct Share : WorkShare {
        std::optional<Result> result;
    };
    auto share = std::make_shared<Share>();
    share->out_of_memory = std::make_exception_ptr(out_of_memory(share->flag.work));
    const auto job = [share, work = std::move(work)]() mutable {
        current_share() = share.get();
        try {
            share->result.emplace(work(share->flag));
        } catch (const std::bad_alloc&) {
            share->failure = share->out_of_memory;
        } catch (...) {
            share->failure = std::current_exception();
        }
        current_share() = nullptr;
        {
            const std::lock_guard lock(share->mutex);
            share->done = true;
        }
        share->finished.notify_all();
    };
    try {
        run_on_worker(job);
    } catch (const std::system_error&) {
        // No thread could be started: its stack is memory too.
        throw out_of_memory(share->flag.work);
    }
    wait_for_work(*share);
    return std::move(*share->result);
}

} // namespace contfrac
