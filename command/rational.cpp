// contfrac rational A/B...: the continued fraction of a fraction with its convergents, as
// rational_cf prints it, by floor division (every term after a_0 positive) or, with
// --truncate, by the truncating Euclid of rational_cf.

#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/operands.hpp"
#include "command/terms.hpp"

namespace contfrac {
namespace {

struct RationalRequest {
    Kind kind = Kind::regular;
    bool truncate = false;
    bool only_terms = false;
    bool json = false;
};

// The layout of rational_cf: the fraction, a line a convergent, then the terms.  Another
// kind's terms stream twice off the regular ones (a backward run of twos can outgrow memory).
void put_rational(Output& out, const std::string& input, const Fraction& f,
                  const RationalRequest& r, const TermsToWrite& terms) {
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, input);
        put_json_kind(out, r.kind);
        put(out, ",\"num\":");
        put_json_integer(out, f.num);
        put(out, ",\"den\":");
        put_json_integer(out, f.den);
        put(out, ',');
        put_json_terms(out, terms, r.only_terms);
        put(out, "}\n");
        return;
    }
    if (r.only_terms) {
        put_terms(out, terms);
        put(out, '\n');
        return;
    }
    put(out, "*** a= ");
    put_integer(out, f.num);
    put(out, " , b= ");
    put_integer(out, f.den);
    put(out, " ***\n");
    put_convergents(out, terms, [](Output& o, std::size_t i, const Integer& h, const Integer& k) {
        put(o, "\nA");
        put_word(o, i);
        put(o, "= ");
        put_integer(o, h);
        put(o, " / ");
        put_integer(o, k);
    });
    put(out, "\n\n");
    put_integer(out, f.num);
    put(out, " / ");
    put_integer(out, f.den);
    put(out, " = ");
    put_terms(out, terms);
    put(out, '\n');
}

void print_rational(Output& out, const std::string& input, const Fraction& f,
                    const RationalRequest& r) {
    if (r.kind != Kind::regular) {
        const RegularTerms regular = finite_regular(rational_terms(f.num, f.den), true);
        put_rational(out, input, f, r, terms_read_off(r.kind, regular));
        return;
    }
    const std::vector<Integer> terms =
        r.truncate ? truncated_terms(f.num, f.den) : rational_terms(f.num, f.den);
    put_rational(out, input, f, r, held_terms(terms));
}

struct RationalArguments {
    std::vector<std::string> fractions;
    RationalRequest request;
    Shared shared;
};

} // namespace

void add_rational(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("rational", "expansion of a fraction, with its convergents");
    auto args = std::make_shared<RationalArguments>();
    sub->add_option(
           "A/B", args->fractions,
           "fractions, A of any sign, B > 0; - or @FILE reads them from standard input or FILE")
        ->required();
    sub->add_flag("--truncate", args->request.truncate, "Euclid's truncating division");
    sub->add_flag("--only-terms", args->request.only_terms, "the line of terms alone");
    add_json_option(*sub, args->shared);
    add_kind_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        const Kind kind = parse_kind(args->shared);
        if (args->request.truncate && kind != Kind::regular)
            throw UsageError{"--truncate is Euclid's own expansion: it takes no --kind"};
        for (const std::string& text : args->fractions)
            if (!is_stream_operand(text)) parse_fraction(text);
        auto operands = std::make_shared<Operands>(open_operands(args->fractions));
        RationalRequest request = args->request;
        request.json = args->shared.json;
        request.kind = kind;
        invocation.run = [operands, request](Output& out) {
            std::string input;
            Fraction f;
            const auto read = [&](const std::string& text) {
                f = parse_fraction(text);
                input = text;
            };
            while (out.error == 0 && next_parsed(*operands, read)) {
                print_rational(out, input, f, request);
                flush_if_full(out);
            }
        };
    });
}

} // namespace contfrac
