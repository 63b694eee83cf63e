// contfrac help [SUB]: the help of the subcommand SUB, or of the command itself.  It is read
// as SUB --help (or --help) before CLI11 sees it, so both print the same bytes by one path.

#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"

namespace contfrac {
namespace {

bool names_subcommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == name) return true;
    return false;
}

} // namespace

void add_help(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("help", "the help of a subcommand, or of contfrac");
    auto name = std::make_shared<std::string>();
    sub->add_option("SUB", *name, "a subcommand");
    // Reached only when help_as_option left the line as it was: SUB names no subcommand, or
    // stands after '--'.
    sub->callback([&app, name, &invocation] {
        std::string text;
        if (name->empty())
            text = app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
        else if (names_subcommand(app, *name))
            text = app.get_subcommand(*name)->help(app.get_name());
        else
            throw UsageError{"unknown subcommand: '" + *name + "'"};
        invocation.run = [text](Output& out) { put(out, text); };
    });
}

std::vector<std::string> help_as_option(const CLI::App& app, const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "help") return args;
    if (args.size() == 1) return {"--help"};
    if (args.size() == 2 && names_subcommand(app, args[1])) return {args[1], "--help"};
    return args;
}

} // namespace contfrac
