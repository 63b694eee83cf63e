// contfrac root POLY: the continued fraction of each distinct real root of a polynomial in x with
// rational coefficients, in increasing order, one line of terms a root.

#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/progress.hpp"
#include "command/terms.hpp"
#include "engine/expansions/written_expansion.hpp"
#include "engine/reals/polynomial_roots.hpp"
#include "engine/reals/real_value.hpp"

namespace contfrac {
namespace {

// Reads a polynomial, expands its real roots and prints one line for each. The subcommand's
// callback checks the arguments and leaves a closure in invocation.run; the roots are computed
// only when that closure runs, from a request it holds by value. The regular kind gets finished
// lists of integers, while the other kinds get regular terms that are converted as each line is
// printed. On both paths a second list, parallel to the roots, marks those whose whole period is
// printed in place of their first terms.
constexpr std::uint64_t root_default_terms = 10;

struct RootRequest {
    std::string input; // as typed, without its spaces
    // At least two once parse_polynomial has returned them.
    std::vector<Fraction> coefficients;
    // Without --terms this still bounds the roots that are not quadratic irrationals.
    std::uint64_t terms = root_default_terms;
    bool periodic = true; // without --terms a quadratic irrational root shows its period
    Kind kind = Kind::regular;
    bool json = false;
};

// A root that is a quadratic irrational, as real prints one: "value : a_0, ..., ( a_k ... )
// T=n", its value in the language, or its JSON with the value and the two parts.
void print_root_period(Output& out, const RootRequest& r, std::size_t index,
                       const QuadraticIrrational& x) {
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, r.input);
        put_json_kind(out, r.kind);
        put(out, ",\"root\":");
        // index counts from 0 and the printed root number from 1.
        put_word(out, index + 1);
        put(out, ",\"value\":");
        put_json_value(out, x);
        put(out, ",\"preperiod\":[");
    } else {
        put(out, format_value(x));
        put(out, " : ");
    }
    // The string closes the pre-period's array and opens the period's, so the JSON needs just one
    // closing bracket after the last term.
    PeriodLine line{out, r.json, "],\"period\":["};
    const auto on = [&](const Integer& a, bool periodic) { put_period_term(line, a, periodic); };
    // Computing the length is also what prints the terms: both walks call on for each one. The
    // length is therefore known only after the terms are out, and the text form puts T= last. JSON
    // leaves it out.
    const Integer period =
        r.kind == Kind::regular
            ? Integer(static_cast<unsigned long>(for_each_periodic_term(x, on).period))
            : Integer(for_each_kind_periodic_term(r.kind, regular_terms_of(x), on).period);
    if (r.json) {
        put(out, "]}\n");
    } else {
        put(out, ")  T=");
        put_integer(out, period);
        put(out, '\n');
    }
    flush_if_full(out);
}

// The quadratic irrational roots when their periods are shown, else none.
std::vector<std::optional<QuadraticIrrational>> shown_periods(const RootRequest& r) {
    // An empty list rather than a list of empty entries: the printers must compare the index with
    // its size before reading it.
    if (!r.periodic) return {};
    return quadratic_roots(r.coefficients);
}

void print_kind_roots(Output& out, const RootRequest& r) {
    std::vector<RegularTerms> roots;
    std::vector<std::optional<QuadraticIrrational>> periodic;
    {
        // The block ends the watch's life before the first line of output is put.
        ProgressWatch watch;
        roots = kind_root_terms(r.kind, r.coefficients, r.terms, watched_steps(watch, r.input));
        periodic = shown_periods(r);
    }
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // Entry i of both lists must be the same root. A root without a quadratic value falls
        // through to its first r.terms terms.
        if (i < periodic.size() && periodic[i]) {
            print_root_period(out, r, i, *periodic[i]);
            continue;
        }
        if (r.json) {
            put(out, "{\"input\":");
            put_json_string(out, r.input);
            put_json_kind(out, r.kind);
            put(out, ",\"root\":");
            put_word(out, i + 1);
            put(out, ',');
            // The conversion to the kind happens here, one root at a time, and stops at r.terms
            // terms.
            put_json_terms(out, terms_read_off(r.kind, roots[i], r.terms), true);
            put(out, "}\n");
        } else {
            put_terms(out, terms_read_off(r.kind, roots[i], r.terms));
            put(out, '\n');
        }
        flush_if_full(out);
    }
}

void print_roots(Output& out, const RootRequest& r) {
    if (r.kind != Kind::regular) {
        print_kind_roots(out, r);
        return;
    }
    std::vector<std::vector<Integer>> roots;
    std::vector<std::optional<QuadraticIrrational>> periodic;
    {
        ProgressWatch watch;
        roots = real_root_terms(r.coefficients, r.terms, watched_steps(watch, r.input));
        // Computed under the same watch as the terms, so the whole wait is covered before any
        // printing starts.
        periodic = shown_periods(r);
    }
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i < periodic.size() && periodic[i]) {
            print_root_period(out, r, i, *periodic[i]);
            continue;
        }
        // No kind is written here, since this path serves the regular expansion alone.
        if (r.json) {
            put(out, "{\"input\":");
            put_json_string(out, r.input);
            put(out, ",\"root\":");
            put_word(out, i + 1);
            put(out, ',');
            put_json_terms(out, held_terms(roots[i]), true);
            put(out, "}\n");
        } else {
            put_terms(out, held_terms(roots[i]));
            put(out, '\n');
        }
        flush_if_full(out);
    }
}

// The coefficients of the polynomial text denotes; a usage error for anything else, and for a
// constant, which has no root to print or a root everywhere.
std::vector<Fraction> parse_polynomial(const std::string& text) {
    // Tested before parsing so that blank input gets a message of its own.
    if (without_spaces(text).empty())
        throw UsageError{"empty polynomial: " + quoted_argument(text)};
    std::vector<Fraction> coefficients;
    try {
        // Two steps can fail: text that is no expression, and an expression that is no polynomial,
        // such as one dividing by x. Each becomes a usage error quoting what was typed.
        coefficients = polynomial_of(parse_expression(text, Variable::x));
    } catch (const ExpressionError& e) {
        throw UsageError{e.message + ": " + quoted_argument(text)};
    } catch (const PolynomialError& e) {
        throw UsageError{"not a polynomial in x with rational coefficients, " + e.message + ": " +
                         quoted_argument(text)};
    }
    // The size is the degree plus one: x-1 has two coefficients and passes, 5 has one and is
    // refused.
    if (coefficients.size() < 2)
        throw UsageError{"a polynomial of degree 1 or more expected: " + quoted_argument(text)};
    return coefficients;
}

struct RootArguments {
    std::string polynomial;
    std::string terms;
    // Tells a typed --terms from an absent one, which the text alone could not do for an empty
    // value.
    const CLI::Option* terms_option = nullptr;
    Shared shared;
};

} // namespace

void add_root(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("root", "expansions of the real roots of a polynomial in x");
    // CLI11 keeps references to these fields and fills them after this function has returned; the
    // callback's copy of the pointer keeps them alive until then.
    auto args = std::make_shared<RootArguments>();
    sub->add_option("POLY", args->polynomial,
                    "a polynomial in x with rational coefficients (x^3-2, 2x^2-3x-1, x(x-1)-1)")
        ->required();
    args->terms_option =
        sub->add_option("--terms", args->terms,
                        "at most K terms a root (default 10, or a quadratic one's period)")
            ->type_name("K");
    add_json_option(*sub, args->shared);
    add_jobs_option(*sub, args->shared);
    add_kind_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        RootRequest request;
        request.kind = parse_kind(args->shared);
        request.input = without_spaces(args->polynomial);
        request.coefficients = parse_polynomial(args->polynomial);
        if (given(args->terms_option)) {
            request.terms = parse_count(args->terms, "--terms");
            // Typing --terms turns the period off, even with the default count. The larger root of
            // x^2-2 shows pre-period 1 and period 2 by default, but 1, 2, 2, 2, 2 with --terms 5.
            request.periodic = false;
        }
        request.json = args->shared.json;
        const unsigned jobs = parse_jobs(args->shared);
        // request and jobs are copied, so the closure does not depend on the parsed arguments. The
        // thread count is set first because print_roots starts computing at once.
        invocation.run = [request, jobs](Output& out) {
            set_ball_threads(jobs);
            print_roots(out, request);
        };
    });
}

} // namespace contfrac
