#include "command/usage.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

#include "command/arguments.hpp"

namespace contfrac {
namespace {

std::string in_quotes(std::string_view text) {
    return "'" + std::string(text) + "'";
}

[[noreturn]] void reject(const std::string& what) {
    throw UsageError{what};
}

CLI::App* subcommand_named(CLI::App& app, const std::string& name) {
    for (CLI::App* sub : app.get_subcommands({}))
        if (sub->check_name(name)) return sub;
    return nullptr;
}

bool is_help(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

// An option of sub by the name typed ("--jobs", "-h"), positionals aside.
const CLI::Option* option_named(const CLI::App& sub, const std::string& name) {
    const CLI::Option* option = sub.get_option_no_throw(name);
    return option != nullptr && option->nonpositional() ? option : nullptr;
}

bool is_flag(const CLI::Option& option) {
    return option.get_items_expected_max() == 0;
}

// The operands after the options, dealt to the positionals in their order: each takes at
// least its minimum and, the last that may, what is left up to its maximum.
void check_operands(CLI::App& sub, const std::vector<std::string>& operands) {
    std::vector<CLI::Option*> positionals;
    for (CLI::Option* option : sub.get_options({}))
        if (option->get_positional()) positionals.push_back(option);
    std::size_t next = 0;
    for (CLI::Option* option : positionals) {
        const auto least = static_cast<std::size_t>(option->get_items_expected_min());
        const auto most = static_cast<std::size_t>(option->get_items_expected_max());
        const std::size_t left = operands.size() - next;
        if (left < least && option->get_required())
            reject("missing operand " + option->get_name() + " (" + option->get_description() +
                   ")");
        const std::size_t taken = std::min(left, most);
        // CLI11 splits "[a,b]" into items where an operand may take several; a count fixed
        // to what the line holds makes it take each whole.
        if (most > 1 && taken > 0) {
            option->expected(static_cast<int>(taken));
            option->allow_extra_args(false);
        }
        next += taken;
    }
    if (next < operands.size()) reject("unexpected argument: " + in_quotes(operands[next]));
}

// The line of a subcommand as it is read: its options in CLI11's plain form, its operands.
struct Line {
    std::vector<std::string> options;
    std::vector<std::string> operands;
    std::vector<const CLI::Option*> given; // the options with a value, once each
};

// The option as CLI11 takes it whole: "--name=value", or "-nvalue" for a short name alone;
// an empty value as an argument of its own, since CLI11 reads "--name=" as the name without
// a value and takes the next argument for it.
void put_option(Line& line, const CLI::Option& option, const std::string& value, bool flag) {
    const bool long_name = !option.get_lnames().empty();
    std::string plain =
        long_name ? "--" + option.get_lnames().front() : "-" + option.get_snames().front();
    if (flag || value.empty()) {
        line.options.push_back(std::move(plain));
        if (!flag) line.options.emplace_back();
        return;
    }
    if (long_name) plain += '=';
    plain += value;
    line.options.push_back(std::move(plain));
}

// Reads the option args[i] of sub and its value; returns the index of its last argument.
std::size_t take_option(Line& line, const CLI::App& sub, const std::vector<std::string>& args,
                        std::size_t i) {
    const std::string& arg = args[i];
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = option_named(sub, name);
    if (option == nullptr) reject("unknown option: " + in_quotes(name));
    if (is_flag(*option)) {
        if (equals != std::string::npos)
            reject("option " + name + " takes no value: " + in_quotes(arg));
        put_option(line, *option, {}, true);
        return i;
    }
    for (const CLI::Option* before : line.given)
        if (before == option) reject("option " + name + " given more than once");
    line.given.push_back(option);
    if (equals != std::string::npos) {
        put_option(line, *option, arg.substr(equals + 1), false);
        return i;
    }
    if (i + 1 == args.size() || args[i + 1].starts_with("--"))
        reject("option " + name + " needs a value " + option->get_type_name());
    put_option(line, *option, args[i + 1], false);
    return i + 1;
}

// The line of sub from first on: the options, then "--" and the operands, so that CLI11
// takes no operand for an option nor an option for an operand.
std::vector<std::string> checked_subcommand(CLI::App& sub, const std::vector<std::string>& args,
                                            std::size_t first) {
    for (std::size_t i = first; i < args.size() && args[i] != "--"; ++i) {
        if (is_help(args[i])) return {sub.get_name(), "--help"};
        if (args[i] == "--version") return {"--version"};
    }
    Line line;
    bool only_operands = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (only_operands) {
            // No operand is "--", and CLI11 would drop it.
            if (arg == "--") reject("unexpected argument: '--'");
            line.operands.push_back(arg);
        } else if (arg == "--") {
            only_operands = true;
        } else if ((arg.size() > 2 && arg.starts_with("--")) ||
                   (arg.size() > 1 && arg[0] == '-' && option_named(sub, arg) != nullptr)) {
            // A single dash starts an option only where one is declared by that name: "-pi"
            // and "-5" are operands.
            i = take_option(line, sub, args, i);
        } else {
            line.operands.push_back(arg);
        }
    }
    check_operands(sub, line.operands);
    std::vector<std::string> plain{sub.get_name()};
    plain.insert(plain.end(), line.options.begin(), line.options.end());
    if (!line.operands.empty()) {
        plain.emplace_back("--");
        plain.insert(plain.end(), line.operands.begin(), line.operands.end());
    }
    return plain;
}

} // namespace

std::vector<std::string> checked_arguments(CLI::App& app, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (is_help(arg)) return {"--help"};
        if (arg == "--version") return {"--version"};
        if (arg.size() > 1 && arg[0] == '-') reject("unknown option: " + in_quotes(arg));
        CLI::App* sub = subcommand_named(app, arg);
        if (sub == nullptr) reject("unknown subcommand: " + in_quotes(arg));
        return checked_subcommand(*sub, args, i + 1);
    }
    return {};
}

std::string parse_error_message(const CLI::ParseError& error) {
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr)
        return "an option's value is not what it takes";
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr)
        return "an option was given the wrong number of values";
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
        return "an operand or option that is needed is missing";
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)
        return "more arguments than the subcommand takes";
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr ||
        dynamic_cast<const CLI::RequiresError*>(&error) != nullptr)
        return "options that cannot be used together";
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr)
        return "an argument that is not valid";
    return "the command line cannot be read";
}

} // namespace contfrac
