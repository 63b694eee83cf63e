// contfrac approx X: the fraction nearest X with a bounded denominator ("355/113"), or with
// --all every best approximation up to the bound, each marked convergent or semiconvergent.

#include <memory>
#include <string>
#include <string_view>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/progress.hpp"
#include "engine/expansions/best_approximation.hpp"
#include "engine/expansions/written_expansion.hpp"
#include "engine/reals/expression.hpp"
#include "engine/reals/quadratic_irrational.hpp"
#include "engine/reals/real_value.hpp"

namespace contfrac {
namespace {

// Turns the typed operands into a real number and a denominator bound, then prints approximations
// as text or as one JSON object a line. The work has two stages. The option parser's callback
// reads the operands into a request and stores a closure in invocation.run, so a bad operand
// throws UsageError before there is anything to run. The closure, called later with an Output,
// does the search and the printing; a comparison that stays undecided shows up only there and
// becomes a status and a failure message.
struct ApproxRequest {
    RealNumber x;
    Integer max_den = 1000000;
    bool all = false;
    bool json = false;
};

// X in the bracket form: a finite expansion's exact rational, else the number of its terms,
// which a period or a rule gives exactly.
RealNumber parse_written_operand(const std::string& text) {
    WrittenExpansion written;
    try {
        written = parse_written_expansion(text);
    } catch (const WrittenExpansionError& e) {
        throw UsageError{e.message + ": " + quoted_argument(text)};
    }
    // With neither period nor rule the terms end, so the value is a fraction: [3; 7, 16] is 3 +
    // 16/113 = 355/113.
    if (written.period.empty() && written.rule.empty()) {
        const QuadraticIrrational x = expansion_value(written);
        return exact_number({x.p, x.q});
    }
    // The lambda holds its own copy of the expansion, because the number returned asks for terms
    // after this function's local is gone.
    return terms_number([written](std::size_t count, const auto& on) {
        return for_each_written_term(written, count, on);
    });
}

// X in the expression language, or in the bracket form.
RealNumber parse_real_operand(const std::string& text) {
    if (text.empty()) throw UsageError{"empty argument: ''"};
    // Only the first character that is not blank picks the syntax. Text of blanks alone gives
    // npos, so it goes to the expression parser.
    if (const std::size_t at = text.find_first_not_of(" \t\n\r");
        at != std::string::npos && text[at] == '[')
        return parse_written_operand(text);
    try {
        return expression_number(parse_expression(text));
    } catch (const ExpressionError& e) {
        throw UsageError{quoted_argument(text) + ": " + e.message};
    }
}

// D: an expression whose exact value is an integer of at least 1 (1000, 10^1000, 2^64 - 1),
// of at most max_bits bits.
Integer parse_max_denominator(const std::string& text) {
    constexpr std::size_t max_bits = std::size_t{1} << 20;
    const std::string wrong = "--max-denominator takes an integer of at least 1: '" + text + "'";
    std::optional<QuadraticIrrational> value;
    try {
        value = exact_value(parse_expression(text));
    } catch (const ExpressionError& e) {
        throw UsageError{"--max-denominator " + quoted_argument(text) + ": " + e.message};
    }
    // The order matters: the optional is tested before it is read. 1/2 fails on q, 0 and -5 on p <
    // 1.
    if (!value || !is_rational(*value) || value->q != 1 || value->p < 1) throw UsageError{wrong};
    // GMP's size in base 2 is exact, so the limit is too: 2^1048576 - 1 has 1048576 bits and
    // passes, 2^1048576 has one more and is refused.
    if (mpz_sizeinbase(value->p.get_mpz_t(), 2) > max_bits)
        throw UsageError{"--max-denominator is too large: '" + text + "', above 2^" +
                         std::to_string(max_bits) + " - 1"};
    return value->p;
}

const char* kind_name(ApproximationKind kind) {
    return kind == ApproximationKind::convergent ? "convergent" : "semiconvergent";
}

// The index, error and side are read for JSON alone; the text form is num/den, followed by the
// kind only under --all.
void print_approximation(Output& out, const ApproxRequest& r, const Approximation& a) {
    if (r.json) {
        put(out, "{\"num\":");
        put_json_integer(out, a.value.num);
        put(out, ",\"den\":");
        put_json_integer(out, a.value.den);
        put(out, ",\"kind\":\"");
        put(out, kind_name(a.kind));
        put(out, "\",\"index\":");
        put(out, std::to_string(a.index));
        put(out, ",\"error\":");
        put_json_string(out, a.error);
        put(out, ",\"side\":\"");
        put(out, a.side < 0 ? "below" : a.side > 0 ? "above" : "equal");
        put(out, "\"}\n");
    } else {
        put_integer(out, a.value.num);
        put(out, '/');
        put_integer(out, a.value.den);
        if (r.all) {
            put(out, ' ');
            put(out, kind_name(a.kind));
        }
        put(out, '\n');
    }
    flush_if_full(out);
}

// Both operands stay as typed until the callback, so that error messages can quote them.
struct ApproxArguments {
    std::string number;
    std::string max_den;
    const CLI::Option* max_den_option = nullptr;
    bool all = false;
    Shared shared;
};

} // namespace

void add_approx(CLI::App& app, Invocation& invocation) {
    CLI::App* sub =
        app.add_subcommand("approx", "nearest fraction to X with a bounded denominator");
    // CLI11 keeps references to these fields and fills them after this function has returned; the
    // callback's copy of the pointer keeps them alive.
    auto args = std::make_shared<ApproxArguments>();
    sub->add_option(
           "X", args->number,
           "a real number: 0.333, 355/113, pi, sqrt(2), log(2), '[2; (1, 2k, 1) for k >= 1]', ...")
        ->required();
    args->max_den_option =
        sub->add_option("--max-denominator", args->max_den,
                        "denominators up to D, an integer such as 1000 or 10^1000 (default: 10^6)")
            ->type_name("D");
    sub->add_flag("--all", args->all,
                  "every best approximation up to D, convergent or semiconvergent");
    add_json_option(*sub, args->shared);
    refuse_kind_option(*sub);
    add_jobs_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        ApproxRequest request;
        request.x = parse_real_operand(args->number);
        // Without the option the request keeps its initial 1000000, which the help text states as
        // 10^6; change the two together.
        if (given(args->max_den_option)) request.max_den = parse_max_denominator(args->max_den);
        request.all = args->all;
        request.json = args->shared.json;
        const unsigned jobs = parse_jobs(args->shared);
        // The closure outlives the callback, so it copies the request, jobs and label; invocation
        // is held by reference and must still exist when it runs.
        invocation.run = [request, jobs, label = args->number, &invocation](Output& out) {
            set_ball_threads(jobs);
            try {
                ProgressWatch watch;
                const std::string shown_label = without_spaces(label);
                const StepReport steps = watched_steps(watch, shown_label);
                if (!request.all) {
                    print_approximation(
                        out, request,
                        best_approximation(request.x, request.max_den, request.json, steps));
                    return;
                }
                const Progress shown =
                    watched_count(watch, "best approximations of " + shown_label);
                std::uint64_t written = 0;
                for_each_best_approximation(
                    request.x, request.max_den,
                    [&](const Approximation& a) {
                        // After an output error nothing more is printed, though the walk and its
                        // count go on.
                        if (out.error == 0) print_approximation(out, request, a);
                        // The progress callback may be empty, hence the test before the call.
                        if (shown) shown(++written);
                    },
                    request.json, steps);
            } catch (const UndecidedComparison&) {
                // Under --all, approximations found before the exception have already been handed
                // to out.
                invocation.status = 1;
                invocation.failure = label + ": no precision decides the nearest fraction "
                                             "(the value may be rational)";
            }
        };
    });
}

} // namespace contfrac
