/*
 * Takes one command line from its arguments to an exit status. The subcommands are registered on a
 * CLI11 app, parsing fires the callback of the chosen one, and that callback leaves its work in
 * the shared Invocation, which is run afterwards with an Output over out_fd. Refusals found while
 * parsing return 2, and the failures handled during the work flush the answers already made before
 * their message goes to stderr. The option helpers bind a subcommand's Shared, whose text
 * parse_jobs and parse_kind later check.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <system_error>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/usage.hpp"
#include "engine/integers/cores.hpp"
#include "engine/integers/memory.hpp"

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
    // At most one subcommand can be chosen, so the front one is the one whose leftovers count;
    // without one, the app's own are read.
    const CLI::App* sub = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    for (const std::string& left : sub != nullptr ? sub->remaining() : app.remaining()) {
        if (left == "--") continue; // the end of the options, which CLI11 hands back
        // A lone "-" has size 1 and is treated as an operand or a subcommand name, not as an
        // option.
        if (left.size() > 1 && left.front() == '-') return "unknown option: '" + left + "'";
        if (sub == nullptr) return "unknown subcommand: '" + left + "'";
        return "unexpected argument: '" + left + "'";
    }
    return {};
}

// A failure of the work for want of memory; the answers written before it stand.
int out_of_memory(const std::string& message) {
    std::fprintf(stderr, "contfrac: %s\n", message.c_str());
    return 1;
}

// Bytes in GB of 10^9, rounded down to a tenth: "3.1 GB".
std::string gigabytes(std::uint64_t bytes) {
    const std::uint64_t tenths = bytes / 100000000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

// Bytes in MB below a GB, else in GB to a tenth; up when needed, down when a bound, so that
// a need shown is never a bound shown.
std::string memory_text(std::uint64_t bytes, bool up) {
    // Adding unit - 1 before dividing rounds up. A need of 1500000001 bytes shows as 1.6 GB and a
    // bound of 1500000000 as 1.5 GB, so the refusal reads true.
    const auto in = [&](std::uint64_t unit) { return (bytes + (up ? unit - 1 : 0)) / unit; };
    if (bytes < 1000000000) return std::to_string(in(1000000)) + " MB";
    const std::uint64_t tenths = in(100000000);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

} // namespace

// CLI11 keeps a reference to shared.json and writes it during the parse, so shared must outlive
// that; the same holds for --jobs and --kind.
void add_json_option(CLI::App& sub, Shared& shared) {
    sub.add_flag("--json", shared.json, "one JSON object per answer (JSON Lines)");
}

void add_jobs_option(CLI::App& sub, Shared& shared) {
    // The pointer is kept so that parse_jobs can tell an absent option from a typed one. The value
    // stays text, so that parse_count words the errors.
    shared.jobs_option =
        sub.add_option("--jobs", shared.jobs, "threads to work on (default: every core)")
            ->type_name("N");
}

unsigned parse_jobs(const Shared& shared) {
    // The lower bound of 1 covers a core count of 0.
    if (!given(shared.jobs_option)) return std::clamp(usable_cores(), 1u, max_jobs);
    // The cap is applied in 64 bits before the cast, which could otherwise cut 4294967296 down to
    // 0. "--jobs 1000" gives 256, and "--jobs 0" is refused by parse_count.
    return static_cast<unsigned>(
        std::min<std::uint64_t>(parse_count(shared.jobs, "--jobs"), max_jobs));
}

void add_kind_option(CLI::App& sub, Shared& shared) {
    sub.add_option("--kind", shared.kind,
                   "the continued fraction: regular (default), nearest (nearest-integer terms, "
                   "signed) or backward (a_0 - 1/(a_1 - ...), terms >= 2)")
        ->type_name("K");
}

Kind parse_kind(const Shared& shared) {
    if (shared.kind.empty()) return Kind::regular;
    if (const std::optional<Kind> kind = kind_named(shared.kind)) return *kind;
    throw UsageError{"--kind must be one of " + std::string(kind_list) + ": " +
                     quoted_argument(shared.kind)};
}

void refuse_kind_option(CLI::App& sub) {
    const std::string name = sub.get_name();
    // The empty group hides the option from the help. name is captured by value because the lambda
    // runs during the parse, after this function has returned.
    sub.add_option_function<std::string>(
           "--kind",
           [name](const std::string&) {
               throw UsageError{name + " has no kinds of continued fraction: --kind is for sqrt, "
                                       "rational, real, root, convergents and value"};
           },
           "")
        ->group("");
}

int run_contfrac(const std::vector<std::string>& args, int out_fd) {
    CLI::App app{"Continued fractions for the number-theory classroom, exact at any size.",
                 "contfrac"};
    app.set_version_flag("--version", std::string("contfrac ") + CONTFRAC_VERSION);
    // Zero subcommands are let through here so that the check after the parse can word that error
    // itself.
    app.require_subcommand(0, 1);
    app.allow_extras();
    app.footer("Kinds of continued fraction, --kind K on sqrt, rational, real, root, convergents\n"
               "and value:\n"
               "  regular   a_0 = floor(x), then 1/(x - a_0) again (the default):\n"
               "            contfrac sqrt 7  gives  rac  7 : 2, ( 1 1 1 4 )  T=4\n"
               "  nearest   the nearest integer (a tie goes up), signed terms |a_i| >= 2:\n"
               "            contfrac sqrt 7 --kind nearest  gives  rac  7 : 3, ( -3 6 )  T=2\n"
               "  backward  a_0 = ceil(x), x = a_0 - 1/(a_1 - 1/(a_2 - ...)), terms >= 2:\n"
               "            contfrac rational 7/3 --kind backward --only-terms  gives  3 2 2");
    // The callbacks hold a reference to this object, so it must live through both the parse and
    // the run.
    Invocation invocation;
    add_sqrt(app, invocation);
    add_pell(app, invocation);
    add_diophantine(app, invocation);
    add_survey(app, invocation);
    add_triangular(app, invocation);
    add_rational(app, invocation);
    add_real(app, invocation);
    add_convergents(app, invocation);
    add_approx(app, invocation);
    add_root(app, invocation);
    add_value(app, invocation);
    add_worksheet(app, invocation);
    add_serve(app, invocation);
    add_help(app, invocation);
    // The empty filter yields every registered subcommand, where the call without an argument
    // yields those the parse chose. Extras are allowed so that leftover_message can name them.
    for (CLI::App* sub : app.get_subcommands({}))
        sub->allow_extras();

    // The subcommand callbacks run inside app.parse, so their UsageError and TooLargeToRun arrive
    // here beside CLI11's own errors.
    try {
        // CLI11 reads the arguments from the back.
        const std::vector<std::string> checked = checked_arguments(app, help_as_option(app, args));
        app.parse(std::vector<std::string>(checked.rbegin(), checked.rend()));
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) { // --help or --version
            // Cleared so that a value found after the flush comes from this output; EIO stands in
            // when the stream failed without setting one.
            errno = 0;
            app.exit(e);
            std::cout.flush();
            if (std::cout) return 0;
            return write_error(errno != 0 ? errno : EIO);
        }
        return usage_error(parse_error_message(e));
    } catch (const UsageError& e) {
        return usage_error(e.message);
    } catch (const TooLargeToRun& e) {
        std::fprintf(stderr, "contfrac: %s would need about %s of memory, more than %s (%s)\n",
                     e.work.c_str(), memory_text(e.needed, true).c_str(), e.source.c_str(),
                     memory_text(e.bound, false).c_str());
        return 2;
    }
    // Since extras are allowed, this is where they are refused. It precedes the test for a missing
    // subcommand, so that a misspelt one is named.
    if (const std::string left = leftover_message(app); !left.empty()) return usage_error(left);
    if (!invocation.run) return usage_error("a subcommand is required");

    Output out;
    out.fd = out_fd;
    try {
        invocation.run(out);
    } catch (const OutputFailed&) { // out.error holds the failure
    } catch (const UsageError& e) { // in operands read as the work goes: the answers stand
        flush(out);
        return usage_error(e.message);
    } catch (const NotEnoughMemory& e) {
        flush(out);
        return out_of_memory(e.work + " needs more than " + gigabytes(e.bytes) + " of memory");
    } catch (const std::bad_alloc&) {
        flush(out);
        return out_of_memory("out of memory");
    } catch (const std::system_error& e) { // a thread not started: no room for its stack
        // Other system errors are not about memory and leave this function as they came.
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
        flush(out);
        return out_of_memory("out of memory");
    }
    // The last bytes may fail to go out here, so out.error is read after this call. A write error
    // takes precedence over the status the run has set.
    flush(out);
    if (out.error != 0) return write_error(out.error);
    if (!invocation.failure.empty())
        std::fprintf(stderr, "contfrac: %s\n", invocation.failure.c_str());
    return invocation.status;
}

} // namespace contfrac
