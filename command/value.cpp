// contfrac value TERMS: the exact number a continued fraction denotes, finite or eventually
// periodic, in canonical form: a rational, or (p + b sqrt(d)) / q written with the fewest signs.

#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "engine/expansions/written_expansion.hpp"

namespace contfrac {
namespace {

void print_value(Output& out, const std::string& input, const WrittenExpansion& expansion,
                 bool json) {
    const QuadraticIrrational x = expansion_value(expansion);
    if (!json) {
        put(out, format_value(x));
        put(out, '\n');
        return;
    }
    put(out, "{\"input\":");
    put_json_string(out, input);
    if (expansion.kind != Kind::regular) {
        put(out, ",\"kind\":\"");
        put(out, kind_name(expansion.kind));
        put(out, '"');
    }
    put(out, ",\"value\":");
    put_json_value(out, x);
    put(out, "}\n");
}

struct ValueArguments {
    std::string first;
    std::vector<std::string> terms;
    Shared shared;
};

} // namespace

void add_value(CLI::App& app, Invocation& invocation) {
    CLI::App* sub =
        app.add_subcommand("value", "the exact value of a finite or periodic continued fraction");
    auto args = std::make_shared<ValueArguments>();
    // CLI11 takes a bracketed operand of a list for a list of its own and splits it at its
    // commas: the first operand, which holds the bracket form, is a single string.
    sub->add_option("TERMS", args->first,
                    "the terms, the period in parentheses: 3 7 15 1, 2 ( 1 1 1 4 ), "
                    "'[0; 1, (8, 3, 34, 3)]'")
        ->required();
    sub->add_option("MORE", args->terms, "more terms, as separate operands");
    add_json_option(*sub, args->shared);
    add_kind_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        std::string input = args->first;
        for (const std::string& term : args->terms)
            input += " " + term;
        const Kind kind = parse_kind(args->shared);
        WrittenExpansion expansion;
        try {
            expansion = parse_written_expansion(input, kind);
        } catch (const WrittenExpansionError& e) {
            throw UsageError{e.message + ": " + quoted_argument(input)};
        }
        const bool json = args->shared.json;
        invocation.run = [input, expansion, json](Output& out) {
            print_value(out, input, expansion, json);
        };
    });
}

} // namespace contfrac
