// contfrac convergents A0 A1 ...: the convergents h_i / k_i of the terms given, one a line
// as rational_cf names them ("A1= 22 / 7").

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/terms.hpp"

namespace contfrac {
namespace {

void print_convergents(Output& out, const std::vector<Integer>& terms, Kind kind, bool json) {
    if (json) {
        put(out, '{');
        if (kind != Kind::regular) {
            put(out, "\"kind\":\"");
            put(out, kind_name(kind));
            put(out, "\",");
        }
        put_json_terms(out, held_terms(terms, kind), false);
        put(out, "}\n");
        return;
    }
    put_convergents(out, held_terms(terms, kind),
                    [](Output& o, std::size_t i, const Integer& h, const Integer& k) {
                        put(o, 'A');
                        put_word(o, i);
                        put(o, "= ");
                        put_integer(o, h);
                        put(o, " / ");
                        put_integer(o, k);
                        put(o, '\n');
                    });
}

struct ConvergentsArguments {
    std::vector<std::string> terms;
    Shared shared;
};

} // namespace

void add_convergents(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("convergents", "convergents of the terms given");
    auto args = std::make_shared<ConvergentsArguments>();
    sub->add_option("A", args->terms, "terms a_0 a_1 ..., integers of any sign")->required();
    add_json_option(*sub, args->shared);
    add_kind_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        const Kind kind = parse_kind(args->shared);
        std::vector<Integer> terms;
        for (const std::string& text : args->terms) {
            // The bracket form [a_0; a_1, ...] is read where a value is, not here.
            if (text.starts_with('['))
                throw UsageError{"give the terms one by one, as in 'convergents 1 2 3': '" + text +
                                 "'"};
            terms.push_back(parse_signed(text));
        }
        // Terms of another kind keep its rule, so that the convergents are its own.
        if (kind != Kind::regular)
            if (const std::optional<KindFault> fault = kind_fault(kind, terms, {}))
                throw UsageError{fault->message + " at a_" + std::to_string(fault->index)};
        const bool json = args->shared.json;
        invocation.run = [terms, kind, json](Output& out) {
            print_convergents(out, terms, kind, json);
        };
    });
}

} // namespace contfrac
