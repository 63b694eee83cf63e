// contfrac value TERMS: the exact number a continued fraction denotes, finite or eventually
// periodic, in canonical form: a rational, or (p + b sqrt(d)) / q written with the fewest signs;
// or for one written by a rule, its certified decimals.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "engine/expansions/written_expansion.hpp"

namespace contfrac {
namespace {

constexpr std::uint64_t default_digits = 50;
// As many decimals as real values reach elsewhere.
constexpr std::uint64_t max_digits = 100000000;

// The decimals of a rule's value: "2.71828...", or its JSON.
void print_rule_value(Output& out, const std::string& input, const WrittenExpansion& expansion,
                      std::uint64_t digits, unsigned threads, bool json) {
    const std::string decimals = rule_digits(expansion, digits, threads);
    if (!json) {
        put(out, decimals);
        put(out, "...\n");
        return;
    }
    put(out, "{\"input\":");
    put_json_string(out, input);
    put(out, ",\"digits\":");
    put(out, std::to_string(digits));
    put(out, ",\"decimal\":\"");
    put(out, decimals);
    put(out, "\"}\n");
}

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
    std::string digits;
    const CLI::Option* digits_option = nullptr;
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
    args->digits_option =
        sub->add_option("--digits", args->digits,
                        "D certified decimals of a value written by a rule (default 50)")
            ->type_name("D");
    add_json_option(*sub, args->shared);
    add_kind_option(*sub, args->shared);
    add_jobs_option(*sub, args->shared);
    sub->footer("A regular expansion may end with a rule, polynomials in k for k >= k0 in place\n"
                "of the period: '[2; (1, 2k, 1) for k >= 1]' is e, '[0; (2k+1) for k >= 0]' is\n"
                "tanh(1); its value is printed to D decimals, each certified, then '...'.");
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
        const unsigned threads = parse_jobs(args->shared);
        if (!expansion.rule.empty()) {
            std::uint64_t digits = default_digits;
            if (given(args->digits_option)) digits = parse_count(args->digits, "--digits");
            if (digits > max_digits)
                throw UsageError{"--digits is too large: '" + args->digits + "', above " +
                                 std::to_string(max_digits)};
            invocation.run = [input, expansion, digits, threads, json](Output& out) {
                print_rule_value(out, input, expansion, digits, threads, json);
            };
            return;
        }
        if (given(args->digits_option))
            throw UsageError{"--digits is for a value written by a rule; this one is exact: " +
                             quoted_argument(input)};
        invocation.run = [input, expansion, json](Output& out) {
            print_value(out, input, expansion, json);
        };
    });
}

} // namespace contfrac
