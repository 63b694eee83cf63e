#include "server/routing.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>

#include "server/api.hpp"
#include "server/assets.hpp"
#include "server/replies.hpp"

namespace contfrac {

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

namespace {

// The Host header names this server: the address listened on, the one the request came in
// on, or loopback, with the port.  Any other name is a page of another origin whose name
// was pointed at this machine (DNS rebinding).
bool host_allowed(const ServerState& state, const httplib::Request& req) {
    if (req.get_header_value_count("Host") != 1) return false;
    const std::string host = lower(req.get_header_value("Host"));
    const std::string port = ":" + std::to_string(state.port);
    std::vector<std::string> names = state.hosts;
    if (!req.local_addr.empty())
        names.push_back(req.local_addr.find(':') != std::string::npos ? "[" + req.local_addr + "]"
                                                                      : req.local_addr);
    for (const std::string& name : names)
        if (host == name + port || (state.port == 80 && host == name)) return true;
    return false;
}

void handle_asset(const httplib::Request& req, httplib::Response& res) {
    const Asset asset = find_asset(req.path);
    if (asset.content_type.empty()) return refuse(res, 404, "not found: " + req.path);
    // The status left to the library: 206 for a Range.
    res.set_header("Cache-Control", "no-cache");
    const std::string_view bytes = asset.bytes;
    res.set_content_provider(
        bytes.size(), std::string(asset.content_type),
        [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(bytes.data() + offset, length);
        });
}

httplib::Server::HandlerResponse route(ServerState& state, const httplib::Request& req,
                                       httplib::Response& res) {
    if (current_connection != nullptr &&
        (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")))
        current_connection->close_after = true; // its body is never read
    if (!host_allowed(state, req)) {
        refuse(res, 403,
               "the Host header names another server: " +
                   std::string(req.get_header_value("Host")));
    } else if (req.method != "GET" && req.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        refuse(res, 405, "method not allowed: " + req.method);
    } else if (req.path.starts_with("/api/")) {
        const std::string name = req.path.substr(5);
        const auto sub = std::find_if(state.config.served.begin(), state.config.served.end(),
                                      [&](const ServedSubcommand& s) { return s.name == name; });
        if (sub == state.config.served.end())
            refuse(res, 404, "no such subcommand: " + name);
        else
            handle_api(state, req, res, *sub);
    } else {
        handle_asset(req, res);
    }
    return httplib::Server::HandlerResponse::Handled;
}

// The library's own refusals (a request line over 8 KiB, a malformed request) get a body
// in the same manner.
httplib::Server::HandlerResponse describe_error(const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const char* why = "the request cannot be answered";
    switch (res.status) {
    case 400:
        why = "bad request";
        break;
    case 413:
        why = "a request body, which nothing here takes";
        break;
    case 414:
        why = "request line too long (over 8 KiB)";
        break;
    case 416:
        why = "range not satisfiable";
        break;
    default:
        break;
    }
    res.set_content(error_line(why), json);
    return httplib::Server::HandlerResponse::Handled;
}

// The page needs no inline script or style (KaTeX is run with katex.render, which sets
// styles through the DOM, never as attributes); images and downloads of the pictures are
// data: and blob: URLs.
const char* const content_security_policy =
    "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'; form-action 'none'";

} // namespace

void configure(HttpServer& server, ServerState& state) {
    const std::size_t threads = state.slots.workers + state.slots.queue + 32;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_default_headers({{"Content-Security-Policy", content_security_policy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"}});
    server.set_pre_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
        return route(state, req, res);
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(describe_error));
    server.set_payload_max_length(0);
    server.set_keep_alive_max_count(requests_per_connection);
    server.set_keep_alive_timeout(idle_time.count());
    // The listening socket: SO_REUSEADDR alone (the library's default adds SO_REUSEPORT,
    // with which a second server would share a busy port instead of failing), and closed in
    // the children.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    });
}

} // namespace contfrac
