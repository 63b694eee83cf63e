/*
 * Frees slots and ends waits, changing the shared state under its mutex.
 */
#include "server/slots.hpp"

namespace contfrac {

void release_slot(Slots& slots) {
    {
        const std::lock_guard<std::mutex> lock(slots.mutex);
        --slots.running;
    }
    slots.freed.notify_one();
}

void stop_slots(Slots& slots) {
    {
        const std::lock_guard<std::mutex> lock(slots.mutex);
        slots.stopping = true;
    }
    // Wakes every waiter, since each must see the stop.
    slots.freed.notify_all();
}

} // namespace contfrac
