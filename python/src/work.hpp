#pragma once

// Long work off the GIL.  The work runs on one of the module's threads while the caller's
// thread, the GIL released, waits for it in slices of a few milliseconds and between them takes
// the GIL to run Python's signal handlers: Ctrl-C raises KeyboardInterrupt at once, whatever
// call of GMP, FLINT or Arb the work is in.  The work is then told to stop, and stops at its
// next check (a Progress call or a step report); the job owns all it uses, so it may outlive
// the call.  Small work runs on the caller's thread with the GIL released.

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/integers/integer.hpp"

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

struct StopFlag {
    std::atomic<bool> stop{false};
};

// Throws Stopped once the flag is set.
inline void stop_if_asked(const StopFlag& flag) {
    if (flag.stop.load(std::memory_order_relaxed)) throw Stopped{};
}

// What a thread of work and its caller share; the thread holds it to its end.
struct WorkShare {
    StopFlag flag;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
};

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
    if (small) {
        const pybind11::gil_scoped_release release;
        const StopFlag never;
        return work(never);
    }
    struct Share : WorkShare {
        std::optional<Result> result;
    };
    auto share = std::make_shared<Share>();
    run_on_worker([share, work = std::move(work)]() mutable {
        try {
            share->result.emplace(work(share->flag));
        } catch (...) {
            share->failure = std::current_exception();
        }
        {
            const std::lock_guard lock(share->mutex);
            share->done = true;
        }
        share->finished.notify_all();
    });
    wait_for_work(*share);
    return std::move(*share->result);
}

} // namespace contfrac
