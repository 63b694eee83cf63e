// contfrac real X: the continued fraction of a decimal literal, expanded exactly as the
// rational it denotes, or of pi, e or phi, every term certified; then its convergents, as
// pi_cf prints them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/progress.hpp"
#include "command/terms.hpp"

namespace contfrac {
namespace {

constexpr std::uint64_t constant_default_terms = 10;

struct RealRequest {
    std::string input;
    std::optional<Constant> constant;
    Fraction value;                     // when not a constant
    std::optional<std::uint64_t> terms; // at most this many
    bool only_terms = false;
    bool json = false;
};

std::optional<Constant> constant_named(const std::string& name) {
    if (name == "pi") return Constant::pi;
    if (name == "e") return Constant::e;
    if (name == "phi") return Constant::phi;
    return std::nullopt;
}

std::vector<Integer> real_terms(const RealRequest& r) {
    if (r.constant) return constant_terms(*r.constant, r.terms.value_or(constant_default_terms));
    std::vector<Integer> terms = rational_terms(r.value.num, r.value.den);
    if (r.terms && *r.terms < terms.size()) terms.resize(*r.terms);
    return terms;
}

// The line of terms of a constant, or its JSON, as the terms come: ten million terms of pi
// are never all held.
void print_constant_terms(Output& out, const RealRequest& r) {
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, r.input);
        put(out, ",\"terms\":[");
    }
    bool first = true;
    const Progress shown = counted_progress("terms of " + r.input);
    std::uint64_t done = 0;
    for_each_constant_term(*r.constant, r.terms.value_or(constant_default_terms),
                           [&](const Integer& a) {
                               if (shown && ++done % 4096 == 0) shown(done);
                               if (r.json) {
                                   if (!first) put(out, ',');
                                   put_json_integer(out, a);
                               } else {
                                   put_integer(out, a);
                                   put(out, ' ');
                               }
                               first = false;
                               flush_if_full(out);
                           });
    put(out, r.json ? "]}\n" : "\n");
}

void print_real(Output& out, const RealRequest& r) {
    if (r.constant && r.only_terms) {
        print_constant_terms(out, r);
        return;
    }
    const std::vector<Integer> terms = real_terms(r);
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, r.input);
        put(out, ',');
        put_json_terms(out, terms, r.only_terms);
        put(out, "}\n");
        return;
    }
    put_terms(out, terms);
    put(out, r.only_terms ? "\n" : "\n\n\n");
    if (r.only_terms) return;
    put_convergents(out, terms, [](Output& o, std::size_t, const Integer& h, const Integer& k) {
        put_integer(o, h);
        put(o, '/');
        put_integer(o, k);
        put(o, "\n\n");
    });
}

struct RealArguments {
    std::string number;
    std::string terms;
    const CLI::Option* terms_option = nullptr;
    bool only_terms = false;
    Shared shared;
};

} // namespace

void add_real(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("real", "expansion of a decimal number or of pi, e, phi");
    auto args = std::make_shared<RealArguments>();
    sub->add_option("X", args->number, "a decimal literal (-12.5e-3) or pi, e, phi")->required();
    args->terms_option =
        sub->add_option("--terms", args->terms, "at most K terms (pi, e, phi: 10)")->type_name("K");
    sub->add_flag("--only-terms", args->only_terms, "the line of terms alone");
    add_json_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        RealRequest request;
        request.input = args->number;
        request.constant = constant_named(args->number);
        if (!request.constant) {
            if (args->number.empty()) throw UsageError{"empty argument: ''"};
            std::optional<Fraction> value = parse_decimal(args->number);
            if (!value) throw UsageError{"not a decimal number: '" + args->number + "'"};
            request.value = std::move(*value);
        }
        if (given(args->terms_option)) request.terms = parse_count(args->terms, "--terms");
        request.only_terms = args->only_terms;
        request.json = args->shared.json;
        invocation.run = [request](Output& out) { print_real(out, request); };
    });
}

} // namespace contfrac
