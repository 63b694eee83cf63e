#pragma once

// What the parts of the HTTP side share: the configuration, the workers and their queue, the
// stop, and what the server learnt once listening.

#include <atomic>
#include <string>
#include <vector>

#include "server/child.hpp"
#include "server/server.hpp"
#include "server/slots.hpp"

namespace contfrac {

struct ServerState {
    const ServeConfig& config;
    Slots slots;
    std::atomic<bool> stopping{false};
    int port = 0;
    std::vector<std::string> hosts; // the names a Host header may give, before ":port"
    std::string jobs;               // --jobs of the children of sqrt and pell
    ChildLimits limits;
    explicit ServerState(const ServeConfig& c) : config(c) {}
};

} // namespace contfrac
