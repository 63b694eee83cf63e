// contfrac sqrt N...: the continued fraction of sqrt(N) and its period, as sqrt_periods
// prints it: "rac  7 : 2, ( 1 1 1 4 )  T=4".

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/progress.hpp"
#include "command/radicands.hpp"
#include "command/terms.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/pell/sqrt_steps.hpp"

namespace contfrac {
namespace {

// Prints the continued fraction of sqrt(N) for each radicand, in one of four layouts: the regular
// period, the period of another kind, a JSON list of steps or an aligned table of them. The
// callback checks the options and reads the operands, then stores a closure that gives
// for_each_radicand a printer choosing the layout. The period printers write terms as they receive
// them and so put the length last. The step printers put the length first, at the price of walking
// the expansion twice. The printers share no state beyond the Output they are handed.
void print_sqrt(Output& out, const Integer& n, bool json) {
    const Integer root = sqrt(n);
    // sqrt rounds down, so only a perfect square gives n back: 9 gives 3 and 9, while 7 gives 2
    // and 4.
    const bool square = root * root == n;
    if (json) {
        put(out, "{\"n\":");
        put_json_integer(out, n);
        put(out, ",\"root\":");
        put_json_integer(out, root);
        put(out, ",\"terms\":[");
    } else {
        put(out, "rac ");
        put_padded(out, n, 2);
        put(out, " : ");
        put_integer(out, root);
        // The text line of a square ends at its root, as in "rac  9 : 3", without parentheses or
        // T. JSON goes on, to keep the same keys for every n.
        if (square) {
            put(out, '\n');
            return;
        }
        put(out, ", ( ");
    }
    bool first = true;
    // A square gets an empty Progress, having no period to report on.
    const Progress progress = square ? Progress{} : counted_progress("terms of sqrt ", n);
    const QuadraticPeriod period = for_each_period_term(
        n,
        [&](const auto& a) {
            if (json) {
                // The comma goes before each term but the first, since the last is not known in
                // advance: 7 gives 1,1,1,4.
                if (!first) put(out, ',');
                first = false;
                put_json_integer(out, a);
            } else {
                put_term(out, a);
                put(out, ' ');
            }
            // Called at every term, because a single line can hold a very long period.
            flush_or_stop(out);
        },
        progress);
    if (json) {
        put(out, "],\"period\":");
        put_json_integer(out, period.period);
        put(out, "}\n");
    } else {
        put(out, ")  T=");
        put_word(out, period.period);
        put(out, '\n');
    }
}

// The same line for the expansion of another kind, read off the regular period held a word a
// term: the pre-period (the first term at least), then "( period )".  JSON adds the kind and the
// pre-period; "terms" stays the period and "root" floor(sqrt(N)).
void print_sqrt_kind(Output& out, const Integer& n, Kind kind, bool json) {
    const Integer root = sqrt(n);
    const bool square = root * root == n;
    // The whole regular period is gathered before the line begins, because the other kind is
    // derived from it.
    const RegularTerms regular =
        sqrt_regular_terms(n, square ? Progress{} : counted_progress("terms of sqrt ", n));
    if (json) {
        put(out, "{\"n\":");
        put_json_integer(out, n);
        put_json_kind(out, kind);
        put(out, ",\"root\":");
        put_json_integer(out, root);
        put(out, ",\"preperiod\":[");
    } else {
        put(out, "rac ");
        put_padded(out, n, 2);
        put(out, " : ");
    }
    if (square) { // every kind of an integer is the integer
        // The integer itself is the pre-period and the period is empty: 9 gives a pre-period of 3,
        // no terms and period 0.
        if (json) {
            put_json_integer(out, root);
            put(out, "],\"terms\":[],\"period\":0}\n");
        } else {
            put_integer(out, root);
            put(out, '\n');
        }
        return;
    }
    // The second array is called "terms" here because "period" is the key of the length that
    // follows.
    PeriodLine line{out, json, "],\"terms\":["};
    // shape.period counts terms of this kind, and can differ from the regular period's length.
    const KindShape shape =
        for_each_kind_periodic_term(kind, regular, [&](const Integer& a, bool periodic) {
            put_period_term(line, a, periodic);
        });
    if (json) {
        put(out, "],\"period\":");
        put_json_integer(out, shape.period);
        put(out, "}\n");
    } else {
        put(out, ")  T=");
        put_integer(out, shape.period);
        put(out, '\n');
    }
}

// The columns of --steps: k, a_k, P_k, Q_k, p_k, q_k and p_k^2 - n q_k^2.
constexpr std::array<const char*, 7> step_headings = {"k", "a", "P", "Q", "p", "q", "norm"};

// The order must match step_headings, as both are indexed by column. The pointers lead into s and
// k, so the array is usable only while both live, here within one call of the step callback. k
// comes apart as an Integer so that all seven columns have one type.
std::array<const Integer*, 7> step_values(const SqrtStep& s, const Integer& k) {
    return {&k, &s.a, &s.p_quotient, &s.q_quotient, &s.p, &s.q, &s.norm};
}

void print_json_steps(Output& out, const Integer& n) {
    // The period first, by the fast expansion, so the keys come in their usual order.
    const QuadraticPeriod period = for_each_period_term(n, [](const auto&) {});
    put(out, "{\"n\":");
    put_json_integer(out, n);
    put(out, ",\"root\":");
    put_json_integer(out, period.root);
    put(out, ",\"period\":");
    put_json_integer(out, period.period);
    put(out, ",\"steps\":[");
    // Declared outside the callback so that one Integer is reused for every step.
    Integer k;
    for_each_sqrt_step(n, [&](const SqrtStep& s) {
        // Steps count from 0, so only step 0 goes without a comma.
        if (s.k > 0) put(out, ',');
        k = s.k;
        const std::array<const Integer*, 7> values = step_values(s, k);
        for (std::size_t c = 0; c < values.size(); ++c) {
            // The first column opens the object and the others follow a comma. Step 0 of 7 has k
            // 0, a 2, P 0, Q 1, p 2, q 1 and norm 4 - 7 = -3.
            put(out, c == 0 ? "{\"" : ",\"");
            put(out, step_headings[c]);
            put(out, "\":");
            put_json_integer(out, *values[c]);
        }
        put(out, '}');
        // Runs after each complete step, so a long period need not be held whole.
        flush_if_full(out);
    });
    put(out, "]}\n");
}

// The table, each column right-aligned to its widest entry: a first pass finds the widths
// without keeping the rows, whose convergents grow through the whole period.
void print_steps(Output& out, const Integer& n) {
    // Widths start at the headings' own lengths, so "norm" keeps 4 even over shorter values and
    // the subtraction that pads the headings cannot go below zero.
    std::array<std::size_t, 7> widths{};
    for (std::size_t c = 0; c < widths.size(); ++c)
        widths[c] = std::string_view(step_headings[c]).size();
    Integer k;
    // The widths count a minus sign too: -3 takes 2. This pass also yields the period, which is
    // printed above the table.
    const QuadraticPeriod period = for_each_sqrt_step(n, [&](const SqrtStep& s) {
        k = s.k;
        const std::array<const Integer*, 7> values = step_values(s, k);
        for (std::size_t c = 0; c < values.size(); ++c)
            widths[c] = std::max(widths[c], values[c]->get_str().size());
    });
    put(out, "rac ");
    put_padded(out, n, 2);
    put(out, " :   T=");
    put_word(out, period.period);
    put(out, '\n');
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const std::string_view heading = step_headings[c];
        // The two extra blanks match the gap put between values below. A heading "a" over a column
        // of width 4 that is not the first gets 3 + 2 = 5 blanks.
        put(out, std::string(widths[c] - heading.size() + (c > 0 ? 2 : 0), ' '));
        put(out, heading);
    }
    put(out, '\n');
    // The second pass meets the same steps as the first, which is what makes the measured widths
    // fit.
    for_each_sqrt_step(n, [&](const SqrtStep& s) {
        k = s.k;
        const std::array<const Integer*, 7> values = step_values(s, k);
        for (std::size_t c = 0; c < values.size(); ++c) {
            if (c > 0) put(out, "  ");
            put_padded(out, *values[c], widths[c]);
        }
        put(out, '\n');
        flush_if_full(out);
    });
}

// Filled by CLI11 after add_sqrt has returned, hence held by a shared pointer that the callback
// copies.
struct SqrtArguments {
    std::vector<std::string> numbers;
    bool steps = false;
    Shared shared;
};

} // namespace

void add_sqrt(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("sqrt", "continued fraction of sqrt(N) and its period");
    auto args = std::make_shared<SqrtArguments>();
    sub->add_option("N", args->numbers,
                    "N >= 0 or ranges A..B; - or @FILE reads them from standard input or FILE")
        ->required();
    sub->add_flag("--steps", args->steps,
                  "each step of one period: a_k, (P_k + sqrt N) / Q_k, p_k / q_k, p_k^2 - N q_k^2");
    add_json_option(*sub, args->shared);
    add_jobs_option(*sub, args->shared);
    add_kind_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        const Kind kind = parse_kind(args->shared);
        // Refused before anything runs, which lets the printer below test the kind without looking
        // at steps.
        if (args->steps && kind != Kind::regular)
            throw UsageError{"--steps shows the regular expansion's steps: drop --kind"};
        // Shared so that copying the closure copies a pointer and not the operands.
        auto operands = std::make_shared<Operands>(radicand_operands(args->numbers));
        const unsigned jobs = parse_jobs(args->shared);
        const bool json = args->shared.json;
        const bool steps = args->steps;
        // Everything is captured by value, so the run needs neither the parsed arguments nor this
        // callback's locals.
        invocation.run = [operands, jobs, json, steps, kind](Output& out) {
            for_each_radicand(
                out, *operands, jobs,
                [json, steps, kind](Output& o, const Integer& n) {
                    // The printers write to o, the Output handed over with each number, and not to
                    // out: where an answer goes is for for_each_radicand to decide.
                    if (kind != Kind::regular)
                        print_sqrt_kind(o, n, kind, json);
                    else if (!steps)
                        print_sqrt(o, n, json);
                    else if (json)
                        print_json_steps(o, n);
                    else
                        print_steps(o, n);
                },
                counted_progress("answers of sqrt"));
        };
    });
}

} // namespace contfrac
