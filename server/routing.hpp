#pragma once

// Which answer a request gets: a Host that names another server is refused, a method other
// than GET and HEAD too; /api/SUB runs a computation, any other path is a page's file.  The
// library is configured around it: headers, the threads, the library's own refusals.

#include <string>

#include "server/connection.hpp"
#include "server/state.hpp"

namespace contfrac {

// ASCII letters in lower case, as host names compare.
std::string lower(std::string text);

void configure(HttpServer& server, ServerState& state);

} // namespace contfrac
