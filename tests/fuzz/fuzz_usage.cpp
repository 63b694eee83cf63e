// The command line checker against CLI11: a line it accepts CLI11 reads without an error of
// its own, every operand whole and in order; a line it rejects gives one line in our words.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "command/arguments.hpp"
#include "command/usage.hpp"

namespace {

// The shapes the subcommands declare: operands of any number, one operand, an optional one;
// flags and options with a value, by long and by short names.
struct Declared {
    CLI::App app{"fuzz", "contfrac"};
    std::vector<std::string> many;
    std::string one;
    std::string maybe;
    std::string jobs;
    std::string terms;
    std::string k;
    bool flag = false;
    Declared() {
        app.set_version_flag("--version", "contfrac 0");
        CLI::App* a = app.add_subcommand("sqrt", "");
        a->add_option("N", many, "operands")->required();
        a->add_flag("--json", flag, "");
        a->add_option("--jobs", jobs, "")->type_name("N");
        CLI::App* b = app.add_subcommand("real", "");
        b->add_option("X", one, "operand")->required();
        b->add_option("--terms", terms, "")->type_name("K");
        b->add_flag("--only-terms", flag, "");
        b->add_option("-k", k, "")->type_name("K"); // a short name alone
        b->add_flag("-q", flag, "");
        CLI::App* c = app.add_subcommand("help", "");
        c->add_option("SUB", maybe, "");
    }
};

void check(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments separated by NUL bytes, as the kernel hands them over.
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    if (size == 0) args.clear();
    Declared d;
    std::vector<std::string> checked;
    try {
        checked = contfrac::checked_arguments(d.app, args);
    } catch (const contfrac::UsageError& e) {
        check(!e.message.empty());
        return 0;
    }
    try {
        d.app.parse(std::vector<std::string>(checked.rbegin(), checked.rend()));
    } catch (const CLI::ParseError& e) {
        check(e.get_exit_code() == 0); // --help or --version, asked for
        return 0;
    }
    check(d.app.remaining().empty());
    // Each option's value is held whole: "--name=value", "-kvalue", or the name and then "".
    for (std::size_t i = 0; i < checked.size() && checked[i] != "--"; ++i) {
        for (const auto& [name, value] :
             {std::pair<std::string, const std::string*>{"--jobs=", &d.jobs},
              {"--terms=", &d.terms},
              {"-k", &d.k}}) {
            const std::string& a = checked[i];
            if (a + "=" == name || a == name)
                check(i + 1 < checked.size() && value->empty());
            else if (a.starts_with(name))
                check(*value == a.substr(name.size()));
        }
    }
    // The operands, after "--", are what the subcommand holds, each whole.
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < checked.size(); ++i)
        if (checked[i] == "--")
            operands.assign(checked.begin() + static_cast<std::ptrdiff_t>(i + 1), checked.end());
    if (!checked.empty() && checked[0] == "sqrt") check(d.many == operands);
    if (!checked.empty() && checked[0] == "real")
        check(operands.size() == 1 && d.one == operands[0]);
    return 0;
}
