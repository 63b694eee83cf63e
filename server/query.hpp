#pragma once

// A request's query as a command line: GET /api/SUB?arg=OPERAND&...&OPTION=VALUE becomes
// SUB --OPTION=VALUE... --json -- OPERAND..., the options checked against those SUB declares.
// Each operand stands after "--" and each value inside its "--name=value", so that no
// operand can be read as an option nor a value as another argument.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace contfrac {

// An option of a served subcommand by its long name, without the dashes.
struct ServedOption {
    std::string name;
    bool flag = false; // takes no value
};

struct ServedSubcommand {
    std::string name;
    std::vector<ServedOption> options; // --json, --jobs and --help left out
    bool takes_jobs = false;           // --jobs, which the server sets
};

// The options the server sets itself: a request naming them is refused.
inline constexpr const char* server_options[] = {"json", "jobs"};

// The values of --kind, which the server checks before the command sees them: a kind of
// continued fraction is one of these names, and nothing else reaches the command line.
inline constexpr const char* served_kinds[] = {"regular", "nearest", "backward"};

// At most this many parameters in one query.
inline constexpr std::size_t max_query_parameters = 1024;

// The parameters of a query string (after the '?'), in their order, each key and value
// percent-decoded and '+' read as a space, as a form encodes them.  Repeated parameters are
// kept, each in its place: the operands of value may be "1 1 1".  At most
// max_query_parameters + 1 are read, enough to refuse the query.
std::vector<std::pair<std::string, std::string>> query_parameters(std::string_view query);

struct QueryArguments {
    std::vector<std::string> args; // from SUB on; empty when refused
    std::string error;             // why it is refused, in the command's manner
};

// The command line of the query's parameters, in their order (the operands' order is theirs);
// jobs, when non-empty, is the value the server gives --jobs where SUB takes it.
QueryArguments query_arguments(const ServedSubcommand& sub,
                               const std::vector<std::pair<std::string, std::string>>& parameters,
                               const std::string& jobs);

} // namespace contfrac
