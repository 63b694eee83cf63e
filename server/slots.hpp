#pragma once

// The computations the server runs at once: at most `workers`, with a short queue behind
// them; a request that finds the queue full is refused at once (503), so that a burst cannot
// pile up work the server will never reach.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace contfrac {

struct Slots {
    std::size_t workers = 1;
    std::size_t queue = 0;
    std::size_t running = 0;
    std::size_t waiting = 0;
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable freed;
};

enum class Admission { run, full, stopping, gone };

// Takes a slot, waiting in the queue while there is room in it; client_gone is asked
// between waits, and a stop ends every wait.  Only `run` takes a slot, which release_slot
// gives back.
template <typename Gone>
Admission acquire_slot(Slots& slots, Gone client_gone);

void release_slot(Slots& slots);

// Ends every wait, for good.
void stop_slots(Slots& slots);

template <typename Gone>
Admission acquire_slot(Slots& slots, Gone client_gone) {
    std::unique_lock<std::mutex> lock(slots.mutex);
    if (slots.stopping) return Admission::stopping;
    if (slots.running < slots.workers) {
        ++slots.running;
        return Admission::run;
    }
    if (slots.waiting >= slots.queue) return Admission::full;
    ++slots.waiting;
    Admission admission = Admission::run;
    for (;;) {
        if (slots.stopping) {
            admission = Admission::stopping;
            break;
        }
        if (slots.running < slots.workers) {
            ++slots.running;
            break;
        }
        slots.freed.wait_for(lock, std::chrono::milliseconds(100));
        if (client_gone()) {
            admission = Admission::gone;
            break;
        }
    }
    --slots.waiting;
    return admission;
}

} // namespace contfrac
