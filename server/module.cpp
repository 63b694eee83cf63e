// The server as a module of its own, loaded by `contfrac serve` alone: cpp-httplib and the
// OpenSSL it links are then neither loaded nor initialised at every other start of the command.

#include <string>

#include "server/server.hpp"

extern "C" int contfrac_run_server(const contfrac::ServeConfig* config, std::string* failure) {
    return contfrac::run_server(*config, *failure);
}
