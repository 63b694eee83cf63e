#pragma once

// The contfrac command: one dispatcher, one file a subcommand.  Each subcommand declares its
// operands and options; once CLI11 has read them, its callback checks every argument and
// leaves the work to do in the invocation, so a usage error is found before any output.

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "command/output.hpp"
#include "engine/expansions/kinds.hpp"

namespace contfrac {

struct Invocation {
    std::function<void(Output& out)> run; // the chosen subcommand's work, arguments checked
    int status = 0;                       // set by run when the answer falls short: 1
    std::string failure;                  // then the line that says why, for stderr
};

// The options that several subcommands share, as typed.
struct Shared {
    bool json = false;
    std::string jobs;
    const CLI::Option* jobs_option = nullptr;
    std::string kind;
};

// Whether the option was given on the command line.
inline bool given(const CLI::Option* option) {
    return option != nullptr && option->count() > 0;
}

void add_json_option(CLI::App& sub, Shared& shared);
void add_jobs_option(CLI::App& sub, Shared& shared);

// The number of threads --jobs asks for: every core when not given, at most 256.
unsigned parse_jobs(const Shared& shared);

// --kind regular|nearest|backward, the continued fraction the subcommand writes or reads.
void add_kind_option(CLI::App& sub, Shared& shared);
Kind parse_kind(const Shared& shared);

// --kind on a subcommand that has none: a usage error saying so, not CLI11's "not expected".
void refuse_kind_option(CLI::App& sub);

void add_sqrt(CLI::App& app, Invocation& invocation);
void add_pell(CLI::App& app, Invocation& invocation);
void add_diophantine(CLI::App& app, Invocation& invocation);
void add_survey(CLI::App& app, Invocation& invocation);
void add_triangular(CLI::App& app, Invocation& invocation);
void add_rational(CLI::App& app, Invocation& invocation);
void add_real(CLI::App& app, Invocation& invocation);
void add_convergents(CLI::App& app, Invocation& invocation);
void add_approx(CLI::App& app, Invocation& invocation);
void add_root(CLI::App& app, Invocation& invocation);
void add_value(CLI::App& app, Invocation& invocation);
void add_worksheet(CLI::App& app, Invocation& invocation);
void add_serve(CLI::App& app, Invocation& invocation);
void add_help(CLI::App& app, Invocation& invocation);

// The arguments with "help [SUB]" in front read as "[SUB] --help", SUB a subcommand.
std::vector<std::string> help_as_option(const CLI::App& app, const std::vector<std::string>& args);

// Runs the command line; text goes to out_fd.  Returns the exit status: 0, 1 after a failed
// write, 2 after a usage error (nothing written then).
int run_contfrac(const std::vector<std::string>& args, int out_fd);

} // namespace contfrac
