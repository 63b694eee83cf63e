// contfrac sqrt N...: the continued fraction of sqrt(N) and its period, as sqrt_periods
// prints it: "rac  7 : 2, ( 1 1 1 4 )  T=4".

#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/progress.hpp"
#include "command/radicands.hpp"
#include "engine/quadratic.hpp"

namespace contfrac {
namespace {

void print_sqrt(Output& out, const Integer& n, bool json) {
    const Integer root = sqrt(n);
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
        if (square) {
            put(out, '\n');
            return;
        }
        put(out, ", ( ");
    }
    bool first = true;
    const Progress progress = square ? Progress{} : counted_progress("terms of sqrt ", n);
    const QuadraticPeriod period = for_each_period_term(
        n,
        [&](const auto& a) {
            if (json) {
                if (!first) put(out, ',');
                first = false;
                put_json_integer(out, a);
            } else {
                put_term(out, a);
                put(out, ' ');
            }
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

struct SqrtArguments {
    std::vector<std::string> numbers;
    Shared shared;
};

} // namespace

void add_sqrt(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("sqrt", "continued fraction of sqrt(N) and its period");
    auto args = std::make_shared<SqrtArguments>();
    sub->add_option("N", args->numbers,
                    "N >= 0 or ranges A..B; - or @FILE reads them from standard input or FILE")
        ->required();
    add_json_option(*sub, args->shared);
    add_jobs_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        auto operands = std::make_shared<Operands>(radicand_operands(args->numbers));
        const unsigned jobs = parse_jobs(args->shared);
        const bool json = args->shared.json;
        invocation.run = [operands, jobs, json](Output& out) {
            for_each_radicand(
                out, *operands, jobs,
                [json](Output& o, const Integer& n) { print_sqrt(o, n, json); },
                counted_progress("answers of sqrt"));
        };
    });
}

} // namespace contfrac
