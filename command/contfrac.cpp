#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "command/arguments.hpp"
#include "command/command.hpp"

namespace contfrac {
namespace {

constexpr unsigned max_jobs = 256;

int usage_error(const std::string& message) {
    std::fprintf(stderr, "contfrac: %s\nTry 'contfrac --help'.\n", message.c_str());
    return 2;
}

int write_error(int error) {
    std::fprintf(stderr, "contfrac: write error: %s\n", std::strerror(error));
    return 1;
}

// What CLI11 left over: an unknown subcommand or option, or an operand too many.
std::string leftover_message(const CLI::App& app) {
    const CLI::App* sub = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    for (const std::string& left : sub != nullptr ? sub->remaining() : app.remaining()) {
        if (left == "--") continue; // the end of the options, which CLI11 hands back
        if (left.size() > 1 && left.front() == '-') return "unknown option: '" + left + "'";
        if (sub == nullptr) return "unknown subcommand: '" + left + "'";
        return "unexpected argument: '" + left + "'";
    }
    return {};
}

} // namespace

void add_json_option(CLI::App& sub, Shared& shared) {
    sub.add_flag("--json", shared.json, "one JSON object per answer (JSON Lines)");
}

void add_jobs_option(CLI::App& sub, Shared& shared) {
    shared.jobs_option =
        sub.add_option("--jobs", shared.jobs, "threads to work on (default: every core)")
            ->type_name("N");
}

unsigned parse_jobs(const Shared& shared) {
    if (!given(shared.jobs_option))
        return std::clamp(std::thread::hardware_concurrency(), 1u, max_jobs);
    return static_cast<unsigned>(
        std::min<std::uint64_t>(parse_count(shared.jobs, "--jobs"), max_jobs));
}

int run_contfrac(const std::vector<std::string>& args, int out_fd) {
    CLI::App app{"Continued fractions for the number-theory classroom, exact at any size.",
                 "contfrac"};
    app.set_version_flag("--version", std::string("contfrac ") + CONTFRAC_VERSION);
    app.require_subcommand(0, 1);
    app.allow_extras();
    Invocation invocation;
    add_sqrt(app, invocation);
    add_pell(app, invocation);
    add_triangular(app, invocation);
    add_rational(app, invocation);
    add_real(app, invocation);
    add_convergents(app, invocation);
    add_approx(app, invocation);
    for (CLI::App* sub : app.get_subcommands({}))
        sub->allow_extras();

    // CLI11 reads the arguments from the back.  It takes '-' and a digit for an operand, as no
    // option is named by a digit, but "-.5" for an option: that one goes in as "-0.5".
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // An expression that starts with a minus ("-pi") would read as short options: a leading
    // space, which the expression language skips, makes it an operand.
    const bool expressions = !args.empty() && (args.front() == "real" || args.front() == "approx");
    for (std::string& arg : reversed) {
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '.' && arg[2] >= '0' && arg[2] <= '9')
            arg.insert(1, "0");
        else if (expressions && arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg != "-h")
            arg.insert(0, " ");
    }
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) { // --help or --version
            errno = 0;
            app.exit(e);
            std::cout.flush();
            if (std::cout) return 0;
            return write_error(errno != 0 ? errno : EIO);
        }
        return usage_error(e.what());
    } catch (const UsageError& e) {
        return usage_error(e.message);
    }
    if (const std::string left = leftover_message(app); !left.empty()) return usage_error(left);
    if (!invocation.run) return usage_error("a subcommand is required");

    Output out{out_fd, {}, 0};
    invocation.run(out);
    flush(out);
    if (out.error != 0) return write_error(out.error);
    if (!invocation.failure.empty())
        std::fprintf(stderr, "contfrac: %s\n", invocation.failure.c_str());
    return invocation.status;
}

} // namespace contfrac
