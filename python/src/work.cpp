#include "work.hpp"

#include <chrono>
#include <deque>
#include <thread>

#include <dlfcn.h>
#include <gmp.h>
#include <unistd.h>

namespace py = pybind11;

namespace contfrac {
namespace {

// Between two looks at Python's signals: well under the second Ctrl-C may take.
constexpr std::chrono::milliseconds slice{20};

// The threads and their jobs.  Never destroyed: idle threads wait on it to the process's end.
struct Workers {
    std::mutex mutex;
    std::condition_variable job_added;
    std::condition_variable job_ended;
    std::deque<std::function<void()>> jobs;
    unsigned idle = 0;    // threads waiting, none of them yet claimed by a job
    unsigned running = 0; // jobs given and not ended
};

Workers& workers() {
    static Workers& w = *new Workers;
    return w;
}

void serve_jobs() {
    Workers& w = workers();
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.job_added.wait(lock, [&] { return !w.jobs.empty(); });
        std::function<void()> job = std::move(w.jobs.front());
        w.jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        --w.running;
        w.job_ended.notify_all();
        ++w.idle;
    }
}

// The bytes given back by the first allocation that fails: enough for GMP's and Python's
// allocations of a step of work, so that the work reaches its next check.
constexpr std::size_t reserve_bytes = std::size_t{64} << 20;

// A failure the reserve cannot serve, on a thread of the module's: its caller is told, and the
// thread never goes back into the library it failed in, which no exception may leave.  On the
// caller's own thread, as in small work, the process ends.
void park_worker() {
    WorkShare* share = current_share();
    if (share == nullptr) return;
    share->failure = share->out_of_memory;
    {
        const std::lock_guard lock(share->mutex);
        share->done = true;
    }
    share->finished.notify_all();
    for (;;)
        ::pause();
}

} // namespace

std::string& current_work() {
    thread_local std::string work = "the work";
    return work;
}

MemoryFailure out_of_memory(const std::string& work) {
    return MemoryFailure{work + " ran out of memory"};
}

WorkShare*& current_share() {
    thread_local WorkShare* share = nullptr;
    return share;
}

void install_module_allocators() {
    // Another module of the process may have given GMP functions of its own: a block it made
    // must be freed by them, so they stay, and this module goes without the reserve.
    void* (*allocate)(std::size_t) = nullptr;
    mp_get_memory_functions(&allocate, nullptr, nullptr);
    const void* gmp_default = ::dlsym(RTLD_DEFAULT, "__gmp_default_allocate");
    if (gmp_default != nullptr && reinterpret_cast<const void*>(allocate) != gmp_default) return;
    install_reserve_allocators(reserve_bytes, park_worker);
}

void restore_module_reserve() {
    if (memory_ran_out()) restore_reserve();
}

void wait_for_work(WorkShare& share) {
    for (;;) {
        {
            const py::gil_scoped_release release;
            std::unique_lock lock(share.mutex);
            if (share.finished.wait_for(lock, slice, [&] { return share.done; })) break;
        }
        if (PyErr_CheckSignals() != 0) {
            share.flag.stop = true;
            throw py::error_already_set();
        }
    }
    if (share.failure) std::rethrow_exception(share.failure);
}

void run_on_worker(std::function<void()> job) {
    Workers& w = workers();
    const std::lock_guard lock(w.mutex);
    w.jobs.push_back(std::move(job));
    ++w.running;
    if (w.idle > 0) {
        --w.idle;
        w.job_added.notify_one();
        return;
    }
    try {
        std::thread(serve_jobs).detach();
    } catch (...) {
        w.jobs.pop_back();
        --w.running;
        throw;
    }
}

void wait_for_all_work(double seconds) {
    const py::gil_scoped_release release;
    Workers& w = workers();
    std::unique_lock lock(w.mutex);
    w.job_ended.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&] { return w.running == 0; });
}

} // namespace contfrac
