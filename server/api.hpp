#pragma once

// GET /api/SUB: the query read into a command line, run as a computation in a child under
// the limits once a worker is free, and its output streamed as it comes; the status waits
// for the first output, or for the end when there is none.

#include "server/query.hpp"
#include "server/state.hpp"

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace contfrac {

void handle_api(ServerState& state, const httplib::Request& req, httplib::Response& res,
                const ServedSubcommand& sub);

} // namespace contfrac
