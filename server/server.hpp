#pragma once

// contfrac serve: the classroom's page and the command's JSON over HTTP.

#include <cstdint>
#include <string>
#include <vector>

#include "server/query.hpp"

namespace contfrac {

struct ServeConfig {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: a free one
    bool open = false;
    unsigned workers = 1;
    unsigned cores = 1;            // the cores the process may run on, shared among the workers
    std::uint64_t time_limit = 10; // seconds of wall time a computation
    std::uint64_t memory_limit = std::uint64_t{1} << 30; // bytes of address space
    std::string executable = "/proc/self/exe";           // run with a subcommand's arguments
    std::vector<ServedSubcommand> served;
};

// Serves until SIGINT or SIGTERM.  The URL goes to standard output once listening; returns
// 0 after a stop, or 1 with *failure set when it cannot listen.
int run_server(const ServeConfig& config, std::string& failure);

// The module's file name, and the name under which it exports run_server.
inline constexpr const char* server_module_name = "contfrac_serve.so";
inline constexpr const char* server_entry_name = "contfrac_run_server";
using ServerEntry = int (*)(const ServeConfig* config, std::string* failure);

} // namespace contfrac

extern "C" int contfrac_run_server(const contfrac::ServeConfig* config, std::string* failure);
