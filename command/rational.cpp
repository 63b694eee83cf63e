// contfrac rational A/B...: the continued fraction of a fraction with its convergents, as
// rational_cf prints it, by floor division (every term after a_0 positive) or, with
// --truncate, by the truncating Euclid of rational_cf; with --steps, Euclid's divisions a line.

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/operands.hpp"
#include "command/terms.hpp"
#include "engine/reals/euclid_steps.hpp"

namespace contfrac {
namespace {

// Turns each fraction operand into one printed answer. Typed fractions are checked while the
// command line is parsed, and the run then reads, parses and prints one operand at a time, so a
// bad one typed late in the list fails before the first answer. An answer takes one of three
// routes: a table of divisions, terms of another kind read off the regular ones, or a held list of
// floor or truncated terms. The option checks in the callback rule out mixtures the printing code
// does not handle, so that code relies on them and does not test again.
struct RationalRequest {
    Kind kind = Kind::regular;
    bool truncate = false;
    bool only_terms = false;
    bool steps = false;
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
    // Each convergent line begins with its newline and ends without one, so the first newline here
    // closes the last line and the second leaves a blank one.
    put(out, "\n\n");
    put_integer(out, f.num);
    put(out, " / ");
    put_integer(out, f.den);
    put(out, " = ");
    put_terms(out, terms);
    put(out, '\n');
}

// The columns of a division line dividend = a * divisor + remainder, then p / q.
constexpr std::size_t step_columns = 6;

// Gives both step printers one column order, which must match the JSON keys and the indices into
// widths. The pointers refer to fields of s, so they hold only while that step does.
std::array<const Integer*, step_columns> step_values(const EuclidStep& s) {
    return {&s.dividend, &s.a, &s.divisor, &s.remainder, &s.p, &s.q};
}

void print_json_steps(Output& out, const std::string& input, const Fraction& f,
                      const RationalRequest& r) {
    static constexpr std::array<const char*, step_columns> keys = {"dividend",  "a", "divisor",
                                                                   "remainder", "p", "q"};
    // The choice must follow the same flag as the division walk below, or the terms would disagree
    // with the a of each step.
    const std::vector<Integer> terms =
        r.truncate ? truncated_terms(f.num, f.den) : rational_terms(f.num, f.den);
    put(out, "{\"input\":");
    put_json_string(out, input);
    put(out, ",\"num\":");
    put_json_integer(out, f.num);
    put(out, ",\"den\":");
    put_json_integer(out, f.den);
    put(out, ',');
    // Asks for the terms alone, since the steps that follow carry p and q themselves.
    put_json_terms(out, held_terms(terms), true);
    put(out, ",\"steps\":[");
    for_each_euclid_step(f.num, f.den, r.truncate, [&](const EuclidStep& s) {
        // k counts from 0, so every step but the first is preceded by a comma.
        if (s.k > 0) put(out, ',');
        put(out, "{\"k\":");
        put_json_integer(out, s.k);
        const std::array<const Integer*, step_columns> values = step_values(s);
        for (std::size_t c = 0; c < step_columns; ++c) {
            put(out, ",\"");
            put(out, keys[c]);
            put(out, "\":");
            put_json_integer(out, *values[c]);
        }
        put(out, '}');
        flush_or_stop(out);
    });
    put(out, "]}\n");
}

// "355 / 113 = 3 7 16", then a division a line with its convergent, each column aligned:
// "355 =  3 * 113 + 16      3 / 1".  A first pass finds the widths without keeping the
// lines, which for a fraction of n digits hold about n^2 of them.
void print_steps(Output& out, const Fraction& f, const RationalRequest& r) {
    std::array<std::size_t, step_columns> widths{};
    for_each_euclid_step(f.num, f.den, r.truncate, [&](const EuclidStep& s) {
        const std::array<const Integer*, step_columns> values = step_values(s);
        // A width is the count of digits, plus one for a minus sign, except in column 3: the
        // remainder's sign is printed as the operator. So p = -3 needs 2 places, and a remainder
        // of -16 also needs 2.
        for (std::size_t c = 0; c < step_columns; ++c)
            widths[c] = std::max(widths[c], Integer(abs(*values[c])).get_str().size() +
                                                (c != 3 && sgn(*values[c]) < 0 ? 1 : 0));
    });
    put_integer(out, f.num);
    put(out, " / ");
    put_integer(out, f.den);
    put(out, " =");
    for (const Integer& a :
         r.truncate ? truncated_terms(f.num, f.den) : rational_terms(f.num, f.den)) {
        put(out, ' ');
        put_integer(out, a);
    }
    put(out, '\n');
    // Repeats the divisions of the first pass with the same arguments, so the widths fit. For 355
    // / 113 the a column is 2 wide because of the last term, 16, and the 3 and 7 are padded to it.
    for_each_euclid_step(f.num, f.den, r.truncate, [&](const EuclidStep& s) {
        put_padded(out, s.dividend, widths[0]);
        put(out, " = ");
        put_padded(out, s.a, widths[1]);
        put(out, " * ");
        put_padded(out, s.divisor, widths[2]);
        // A truncating remainder has the dividend's sign: "- 16".
        put(out, sgn(s.remainder) < 0 ? " - " : " + ");
        put_padded(out, abs(s.remainder), widths[3]);
        put(out, "   ");
        put_padded(out, s.p, widths[4]);
        put(out, " / ");
        // q ends the line, so it needs no padding.
        put_integer(out, s.q);
        put(out, '\n');
        flush_or_stop(out);
    });
}

void print_rational(Output& out, const std::string& input, const Fraction& f,
                    const RationalRequest& r) {
    if (r.steps) {
        if (r.json)
            print_json_steps(out, input, f, r);
        else
            print_steps(out, f, r);
        return;
    }
    // Floor terms are used without looking at truncate, because the callback refuses --truncate
    // with another kind.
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
    // The options write into these fields and the callback reads them after this function has
    // returned, so the callback's copy of the pointer keeps them alive.
    auto args = std::make_shared<RationalArguments>();
    sub->add_option(
           "A/B", args->fractions,
           "fractions, A of any sign, B > 0; - or @FILE reads them from standard input or FILE")
        ->required();
    sub->add_flag("--truncate", args->request.truncate, "Euclid's truncating division");
    sub->add_flag("--only-terms", args->request.only_terms, "the line of terms alone");
    sub->add_flag("--steps", args->request.steps,
                  "Euclid's divisions a line, A = a_k B + r, beside the convergents p_k / q_k");
    add_json_option(*sub, args->shared);
    add_kind_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        const Kind kind = parse_kind(args->shared);
        if (args->request.truncate && kind != Kind::regular)
            throw UsageError{"--truncate is Euclid's own expansion: it takes no --kind"};
        // Only the kind is refused here: --steps with --truncate is allowed and shows the
        // truncating divisions.
        if (args->request.steps && kind != Kind::regular)
            throw UsageError{"--steps shows Euclid's divisions, the regular expansion's or with "
                             "--truncate its own: drop --kind"};
        if (args->request.steps && args->request.only_terms)
            throw UsageError{"--steps and --only-terms cannot be used together"};
        // The parsed value is dropped, as the run parses the text again; this pass only makes a
        // bad typed fraction fail early. Operands that name a stream are skipped, their contents
        // being checked as they are read.
        for (const std::string& text : args->fractions)
            if (!is_stream_operand(text)) parse_fraction(text);
        // Copies of the run function share this one object, and so one reading position.
        auto operands = std::make_shared<Operands>(open_operands(args->fractions));
        // The flags fill only truncate, only_terms and steps; json and kind come from the shared
        // options and are set on this copy.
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
            // The error is tested first, so that after a failed write no further operand is read.
            while (out.error == 0 && next_parsed(*operands, read)) {
                print_rational(out, input, f, request);
                flush_if_full(out);
            }
        };
    });
}

} // namespace contfrac
