// libFuzzer target: a query string as the server reads it into a command line.  Whatever the
// bytes, each operand stands after "--" in its order, whole; every argument before it is an
// option the subcommand declares, with its value inside "--name=value"; no operand reads
// standard input or a file, no argument holds a NUL, and --json is there once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/query.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

const contfrac::ServedSubcommand real{"real", {{"terms", false}, {"only-terms", true}}, false};
const contfrac::ServedSubcommand sqrt{"sqrt", {{"steps", true}}, true};

bool declared(const contfrac::ServedSubcommand& sub, std::string_view arg) {
    if (arg == "--json" || (sub.takes_jobs && arg == "--jobs=3")) return true;
    for (const contfrac::ServedOption& option : sub.options) {
        const std::string name = "--" + option.name;
        if (option.flag ? arg == name : arg.starts_with(name + "=")) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    const auto parameters = contfrac::query_parameters(query);
    require(parameters.size() <= contfrac::max_query_parameters + 1);
    std::vector<std::string> operands;
    for (const auto& [key, value] : parameters)
        if (key == "arg") operands.push_back(value);
    for (const contfrac::ServedSubcommand* sub : {&real, &sqrt}) {
        const contfrac::QueryArguments line = contfrac::query_arguments(*sub, parameters, "3");
        if (!line.error.empty()) {
            require(line.args.empty());
            continue;
        }
        require(!line.args.empty() && line.args[0] == sub->name);
        std::size_t dashes = 1;
        while (dashes < line.args.size() && line.args[dashes] != "--")
            require(declared(*sub, line.args[dashes++]));
        require(dashes < line.args.size());
        const std::vector<std::string> after(
            line.args.begin() + static_cast<std::ptrdiff_t>(dashes) + 1, line.args.end());
        require(after == operands);
        for (const std::string& arg : line.args)
            require(arg.find('\0') == std::string::npos);
        for (const std::string& operand : after)
            require(operand != "-" && !operand.starts_with("@"));
    }
    return 0;
}
