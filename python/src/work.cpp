#include "work.hpp"

#include <chrono>

namespace py = pybind11;

namespace contfrac {
namespace {

// Between two looks at Python's signals: well under the second Ctrl-C may take.
constexpr std::chrono::milliseconds slice{20};

std::mutex running_mutex;
std::condition_variable running_changed;
unsigned running = 0;

} // namespace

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

void work_started() {
    const std::lock_guard lock(running_mutex);
    ++running;
}

void work_ended() {
    {
        const std::lock_guard lock(running_mutex);
        --running;
    }
    running_changed.notify_all();
}

void wait_for_all_work(double seconds) {
    const py::gil_scoped_release release;
    std::unique_lock lock(running_mutex);
    running_changed.wait_for(lock, std::chrono::duration<double>(seconds),
                             [] { return running == 0; });
}

} // namespace contfrac
