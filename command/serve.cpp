// contfrac serve: the classroom's page, and every subcommand's JSON over HTTP, each
// computation in a child process of its own under limits of time and memory.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <unistd.h>

#include "command/arguments.hpp"
#include "command/byte_size.hpp"
#include "command/command.hpp"
#include "engine/integers/cores.hpp"
#include "server/server.hpp"

namespace contfrac {
namespace {

// Turns the options into a ServeConfig, then loads the server from a shared library and hands it
// control. The callback checks the limits and builds the table of served subcommands from the
// CLI11 declarations themselves, so their options are not listed twice. The closure it stores
// looks for the module, resolves its entry point and calls it; the result becomes the invocation's
// status, and a shared string carries the failure message back.
constexpr std::array<std::string_view, 11> served_names = {
    "sqrt",   "pell", "triangular", "rational",  "real",       "convergents",
    "approx", "root", "value",      "worksheet", "diophantine"};

// The clamp and the error message in parse_config spell out the same 256; change them together.
constexpr std::uint64_t max_workers = 256;
// One day, the 86400 seconds named in the error message.
constexpr std::uint64_t max_time_limit = std::uint64_t{24} * 3600;
// Below this the dynamic loader alone does not fit: no computation could start.
constexpr std::uint64_t min_memory_limit = std::uint64_t{64} << 20;

// Numbers stay text here so that the defaults pass through the same parsers and limits as typed
// values.
struct ServeArguments {
    std::string host = "127.0.0.1";
    std::string port = "8080";
    bool open = false;
    // Left empty because it is read only when the option is given; otherwise the number of cores
    // decides.
    std::string workers;
    std::string time_limit = "10";
    std::string memory_limit = "1G";
    const CLI::Option* workers_option = nullptr;
};

// The options of each served subcommand, as the command declares them.
std::vector<ServedSubcommand> served_subcommands(const CLI::App& app) {
    std::vector<ServedSubcommand> served;
    // The empty filter makes CLI11 list every declared subcommand, where a call without argument
    // would list only those parsed.
    for (const CLI::App* sub : app.get_subcommands({})) {
        // serve is not among the names, so it never offers itself.
        if (std::find(served_names.begin(), served_names.end(), sub->get_name()) ==
            served_names.end())
            continue;
        ServedSubcommand s{sub->get_name(), {}, false};
        for (const CLI::Option* option : sub->get_options({})) {
            // Positionals and options with only a short name are left out, since the table is
            // keyed by long name.
            if (option->get_positional() || option->get_lnames().empty()) continue;
            const std::string& name = option->get_lnames().front();
            // This must come before the next test, which drops jobs from the option list: it is
            // kept as a flag of the subcommand instead.
            if (name == "jobs") s.takes_jobs = true;
            if (name == "help" || name == "json" || name == "jobs") continue;
            // A maximum of zero items marks a flag that takes no value: true for sqrt's --steps,
            // false for root's --terms.
            s.options.push_back({name, option->get_items_expected_max() == 0});
        }
        served.push_back(std::move(s));
    }
    return served;
}

ServeConfig parse_config(const ServeArguments& args, const CLI::App& app) {
    ServeConfig config;
    config.host = args.host;
    if (config.host.empty()) throw UsageError{"--host needs an address or a name: ''"};
    // Parsed as an Integer so that a number of any length meets the limit before it is narrowed to
    // int. Port 0 passes.
    const Integer port = parse_natural(args.port);
    if (port > 65535)
        throw UsageError{"--port must be at most 65535: " + quoted_argument(args.port)};
    config.port = static_cast<int>(port.get_si());
    config.open = args.open;
    config.cores = usable_cores();
    // One worker a core, kept within 1 to 256: a count of 0 gives 1, and 512 gives 256.
    config.workers = std::clamp(config.cores, 1u, 256u);
    if (given(args.workers_option)) {
        const std::uint64_t workers = parse_count(args.workers, "--workers");
        // Compared at 64 bits, before the cast to unsigned could drop high bits.
        if (workers > max_workers)
            throw UsageError{"--workers must be at most 256: " + quoted_argument(args.workers)};
        config.workers = static_cast<unsigned>(workers);
    }
    config.time_limit = parse_count(args.time_limit, "--time-limit");
    if (config.time_limit > max_time_limit)
        throw UsageError{"--time-limit must be at most 86400 seconds: " +
                         quoted_argument(args.time_limit)};
    config.memory_limit = parse_byte_size(args.memory_limit, "--memory-limit");
    if (config.memory_limit < min_memory_limit)
        throw UsageError{"--memory-limit must be at least 64M: " +
                         quoted_argument(args.memory_limit)};
    config.served = served_subcommands(app);
    return config;
}

// run_server from the server module: next to the executable as installed, else the one built.
int run_loaded_server(const ServeConfig& config, std::string& failure) {
    // Stays empty when the executable's path cannot be read, and the loop below then skips it.
    std::string installed;
    std::array<char, 4096> exe{};
    // readlink writes no terminating zero, so the string is built from the length it returns.
    const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (length > 0) {
        const std::string path(exe.data(), static_cast<std::size_t>(length));
        // The slash is kept: /usr/bin/contfrac gives /usr/bin/, to which the configured directory
        // is appended.
        installed = path.substr(0, path.rfind('/') + 1) + CONTFRAC_SERVE_INSTALLED_DIR + "/" +
                    server_module_name;
    }
    void* module = nullptr;
    // The order matters: an installed module wins over the one in the build tree, and the first
    // that loads ends the search.
    for (const std::string& candidate : {installed, std::string(CONTFRAC_SERVE_BUILT)}) {
        if (candidate.empty() || access(candidate.c_str(), R_OK) != 0) continue;
        // RTLD_NOW resolves every function when loading, so a missing one fails here and not in
        // the middle of serving. RTLD_LOCAL keeps the module's symbols from later loads.
        module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) break;
    }
    if (module == nullptr) {
        // dlerror is null when no candidate was readable, since dlopen was then never called;
        // otherwise it describes the last attempt.
        const char* why = dlerror();
        failure = std::string("cannot load the server module ") + server_module_name +
                  (why != nullptr ? std::string(": ") + why : std::string(": not found"));
        return 1;
    }
    // Never unloaded: the process ends once the server stops.
    const auto entry = reinterpret_cast<ServerEntry>(dlsym(module, server_entry_name));
    if (entry == nullptr) {
        failure = std::string("the server module lacks ") + server_entry_name;
        return 1;
    }
    // Both are passed by address and belong to the caller, so they outlive the call.
    return entry(&config, &failure);
}

} // namespace

void add_serve(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand(
        "serve", "the classroom's page and the JSON of every subcommand over HTTP");
    auto args = std::make_shared<ServeArguments>();
    sub->add_option("--host", args->host, "the address to listen on (default: 127.0.0.1)")
        ->type_name("H");
    sub->add_option("--port", args->port, "the port (default: 8080; 0: a free one)")
        ->type_name("P");
    sub->add_flag("--open", args->open, "open the page in the browser (xdg-open)");
    args->workers_option =
        sub->add_option("--workers", args->workers,
                        "computations at once, the others queued (default: every core)")
            ->type_name("W");
    sub->add_option("--time-limit", args->time_limit,
                    "seconds of wall time a computation may take (default: 10)")
        ->type_name("S");
    sub->add_option("--memory-limit", args->memory_limit,
                    "address space of a computation, K, M, G or T (default: 1G)")
        ->type_name("M");
    // app and invocation are held by reference and must outlive parsing. Reading app here, rather
    // than in add_serve, also catches subcommands declared after serve.
    sub->callback([args, &app, &invocation] {
        const ServeConfig config = parse_config(*args, app);
        // The Output goes unused: results come back through status and failure.
        invocation.run = [config, &invocation](Output&) {
            std::string failure;
            invocation.status = run_loaded_server(config, failure);
            invocation.failure = failure;
        };
    });
}

} // namespace contfrac
