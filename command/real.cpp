// contfrac real EXPR: the continued fraction of a real number written in the expression
// language.  A rational is expanded exactly, a quadratic irrational is printed with its period,
// pi and e stream from their certified constants, and every other value is certified in ball
// arithmetic; then the convergents, as pi_cf prints them.

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/progress.hpp"
#include "command/terms.hpp"
#include "engine/expansions/written_expansion.hpp"
#include "engine/generalized/generalized.hpp"
#include "engine/integers/cores.hpp"
#include "engine/integers/memory.hpp"
#include "engine/reals/real_value.hpp"

namespace contfrac {
namespace {

constexpr std::uint64_t default_terms = 10;

struct RealRequest {
    std::string label; // the input without its spaces
    Expression expression;
    std::optional<Constant> constant;         // pi or e alone
    std::optional<QuadraticIrrational> exact; // a rational or a quadratic irrational
    std::optional<WrittenExpansion> rule;     // the bracket form ended by a rule
    std::optional<std::uint64_t> terms;       // at most this many
    std::optional<std::uint64_t> digits;      // --digits D: the certified decimal digits
    bool measure = false;                     // --measure: the figures of the one cf(...)
    Kind kind = Kind::regular;
    bool only_terms = false;
    bool json = false;
    bool partial = false; // --partial: each ball's new terms on a line before the answer
};

// With --partial the balls start this small, so that the first terms come at once however
// long the whole answer takes; the doublings up to the estimate cost less than the last ball.
constexpr long partial_start_bits = 64;

// The terms of the tries that fell short, written as {"partial":{"from":k,"terms":[...],
// "bits":b,"try":t}} once the next try begins, and flushed: the terms a stopped computation
// had certified are already out.  The last try's terms are the answer's.
struct PartialLines {
    Output& out;
    std::vector<Integer> fresh;
    std::uint64_t from = 0;
    WorkStep step; // the try that certified fresh
};

void write_partial(PartialLines& lines) {
    if (lines.fresh.empty()) return;
    put(lines.out, "{\"partial\":{\"from\":");
    put_json_integer(lines.out, lines.from);
    put(lines.out, ",\"terms\":[");
    for (std::size_t i = 0; i < lines.fresh.size(); ++i) {
        if (i != 0) put(lines.out, ',');
        put_json_integer(lines.out, lines.fresh[i]);
    }
    put(lines.out, "],\"bits\":");
    put_json_integer(lines.out, lines.step.bits);
    put(lines.out, ",\"try\":");
    put_json_integer(lines.out, lines.step.attempt);
    put(lines.out, "}}\n");
    lines.from += lines.fresh.size();
    lines.fresh.clear();
    flush(lines.out);
    if (lines.out.error != 0) throw OutputFailed{};
}

// The report of each try, which first writes the terms of the try before it.
StepReport partial_steps(PartialLines& lines, const StepReport& steps) {
    return [&lines, steps](const WorkStep& step) {
        if (step.kind == StepKind::ball) write_partial(lines);
        lines.step = step;
        if (steps) steps(step);
    };
}

// The terms line or the JSON of terms that come one at a time: ten million terms of pi are
// never all held.
struct TermStream {
    Output& out;
    bool json;
    bool first = true;
    Progress shown; // empty when no progress is shown
    std::uint64_t done = 0;
};

void open_stream(TermStream& s, const std::string& label, Kind kind = Kind::regular) {
    if (!s.json) return;
    put(s.out, "{\"input\":");
    put_json_string(s.out, label);
    put_json_kind(s.out, kind);
    put(s.out, ",\"terms\":[");
}

void stream_term(TermStream& s, const Integer& a) {
    if (s.shown && ++s.done % 4096 == 0) s.shown(s.done);
    if (s.json) {
        if (!s.first) put(s.out, ',');
        put_json_integer(s.out, a);
    } else {
        put_integer(s.out, a);
        put(s.out, ' ');
    }
    s.first = false;
    flush_or_stop(s.out);
}

void close_stream(TermStream& s) {
    put(s.out, s.json ? "]}\n" : "\n");
}

// The terms, then unless only_terms their convergents, counted to shown; or the JSON of both.
void print_terms(Output& out, const RealRequest& r, const TermsToWrite& terms,
                 const Progress& shown) {
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, r.label);
        put_json_kind(out, r.kind);
        put(out, ',');
        put_json_terms(out, terms, r.only_terms, shown);
        put(out, "}\n");
        return;
    }
    put_terms(out, terms);
    put(out, r.only_terms ? "\n" : "\n\n\n");
    if (r.only_terms) return;
    put_convergents(out, terms, [&](Output& o, std::size_t i, const Integer& h, const Integer& k) {
        put_integer(o, h);
        put(o, '/');
        put_integer(o, k);
        put(o, "\n\n");
        if (shown && (i + 1) % 1024 == 0) shown(i + 1);
    });
}

// "label : a_0, ..., ( a_k ... )  T=n", the sqrt layout, or its JSON, the period streamed by
// each(on), which returns its length.
template <class Each>
void print_period(Output& out, const RealRequest& r, Each&& each) {
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, r.label);
        put_json_kind(out, r.kind);
        put(out, ",\"value\":");
        put_json_value(out, *r.exact);
        put(out, ",\"preperiod\":[");
    } else {
        put(out, r.label);
        put(out, " : ");
    }
    PeriodLine line{out, r.json, "],\"period\":["};
    const Integer period =
        each([&](const Integer& a, bool periodic) { put_period_term(line, a, periodic); });
    if (r.json) {
        put(out, "]}\n");
        return;
    }
    put(out, ")  T=");
    put_integer(out, period);
    put(out, '\n');
}

// Another kind's expansion: exact for a rational or the period of a quadratic irrational, else
// from its leading or certified regular terms, as many as the kind's count needs (a backward
// term can take less than a regular one, a nearest one up to two), asked again with twice as
// many when short.
bool print_real_kind(Output& out, const RealRequest& r, std::size_t& certified) {
    const std::uint64_t count = r.terms.value_or(default_terms);
    ProgressWatch watch;
    const Progress convergents_shown = watched_count(watch, "convergents of " + r.label);
    if (r.exact && is_rational(*r.exact)) {
        watch_step(watch, "expanding " + r.label);
        const RegularTerms regular = finite_regular(rational_terms(r.exact->p, r.exact->q), true);
        print_terms(out, r, terms_read_off(r.kind, regular, r.terms.value_or(UINT64_MAX)),
                    convergents_shown);
        return true;
    }
    if (r.exact && !r.terms && !r.only_terms) {
        watch_step(watch, "expanding " + r.label);
        const RegularTerms regular = regular_terms_of(*r.exact);
        print_period(out, r, [&](const auto& on) {
            return for_each_kind_periodic_term(r.kind, regular, on).period;
        });
        return true;
    }
    const StepReport steps = watched_steps(watch, r.label);
    const RegularSource regular = [&](std::uint64_t n,
                                      const std::function<void(const Integer& a)>& term) {
        if (r.exact) { // its leading terms, never its whole period, which can be long
            for_each_leading_term(*r.exact, n, term);
            return n;
        }
        if (r.rule) return std::uint64_t{for_each_written_term(*r.rule, n, term)};
        if (r.constant) {
            for_each_constant_term(*r.constant, n, term, 0, steps);
            return n;
        }
        return std::uint64_t{for_each_certified_term(r.expression, n, term, 0, steps)};
    };
    const auto each_term = [&](const std::function<void(const Integer& a)>& on) {
        return for_each_certified_kind_term(r.kind, count, regular, on);
    };
    if (r.only_terms) {
        TermStream s{out, r.json, true, watched_count(watch, "terms of " + r.label)};
        open_stream(s, r.label, r.kind);
        certified = each_term([&](const Integer& a) { stream_term(s, a); });
        close_stream(s);
    } else {
        std::vector<Integer> terms;
        certified = each_term([&](const Integer& a) { terms.push_back(a); });
        print_terms(out, r, held_terms(terms, r.kind), convergents_shown);
    }
    return certified == count;
}

// Prints the terms; false when fewer than asked could be certified.  A long expansion shows
// each ball it tries, then the terms and convergents as they are written.
bool print_real(Output& out, const RealRequest& r, std::size_t& certified) {
    if (r.kind != Kind::regular) return print_real_kind(out, r, certified);
    const std::uint64_t count = r.terms.value_or(default_terms);
    ProgressWatch watch;
    const Progress convergents_shown = watched_count(watch, "convergents of " + r.label);
    if (r.exact && is_rational(*r.exact)) {
        watch_step(watch, "expanding " + r.label);
        std::vector<Integer> terms = rational_terms(r.exact->p, r.exact->q);
        if (r.terms && *r.terms < terms.size()) terms.resize(*r.terms);
        print_terms(out, r, held_terms(terms), convergents_shown);
        return true;
    }
    if (r.exact && !r.terms && !r.only_terms) {
        const Progress shown = watched_count(watch, "terms of " + r.label);
        std::uint64_t done = 0;
        print_period(out, r, [&](const auto& on) {
            return Integer(static_cast<unsigned long>(
                for_each_periodic_term(*r.exact, [&](const Integer& a, bool periodic) {
                    on(a, periodic);
                    if (shown && ++done % 4096 == 0) shown(done);
                }).period));
        });
        return true;
    }
    const StepReport watched = watched_steps(watch, r.label);
    PartialLines partial{out, {}, 0, {}};
    const StepReport steps = r.partial ? partial_steps(partial, watched) : watched;
    const long start_bits = r.partial ? partial_start_bits : 0;
    const auto found = [&](const std::function<void(const Integer& a)>& on) {
        if (!r.partial) return on;
        return std::function<void(const Integer& a)>([&partial, on](const Integer& a) {
            partial.fresh.push_back(a);
            on(a);
        });
    };
    // A long expansion of pi or e shows its first terms at once: they are expanded first on
    // their own, at a small cost beside the whole ball, which takes seconds.
    constexpr std::uint64_t early_terms = 16384;
    const auto each_term = [&](const std::function<void(const Integer& a)>& on,
                               const std::function<void()>& flush_early) {
        if (r.exact) {
            for_each_leading_term(*r.exact, count, on);
            certified = count;
        } else if (r.rule) { // the rule's own terms, exact
            certified = for_each_written_term(*r.rule, count, on);
        } else if (r.constant) {
            std::uint64_t early = 0;
            if (flush_early && count > 4 * early_terms) {
                for_each_constant_term(*r.constant, early_terms, on);
                early = early_terms;
                flush_early();
            }
            std::uint64_t seen = 0;
            for_each_constant_term(*r.constant, count, found([&](const Integer& a) {
                if (seen++ >= early) on(a);
            }),
                                   start_bits, steps);
            certified = count;
        } else {
            certified = for_each_certified_term(r.expression, count, found(on), start_bits, steps);
        }
    };
    if (r.only_terms) {
        TermStream s{out, r.json, true, watched_count(watch, "terms of " + r.label)};
        open_stream(s, r.label);
        each_term([&](const Integer& a) { stream_term(s, a); },
                  [&] {
                      flush(out);
                      if (out.error != 0) throw OutputFailed{};
                  });
        close_stream(s);
    } else {
        std::vector<Integer> terms;
        const Progress terms_shown = watched_count(watch, "terms of " + r.label);
        each_term(
            [&](const Integer& a) {
                terms.push_back(a);
                if (terms_shown && terms.size() % 4096 == 0) terms_shown(terms.size());
            },
            {});
        print_terms(out, r, held_terms(terms), convergents_shown);
    }
    return certified == count;
}

std::string fixed(double x, int places) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", places, x);
    return text.data();
}

// The digits, then with --measure the convergence rate, the gcd's growth and delta at a few
// n, of the one rule of the expression; or their JSON.  False when the digits fall short.
bool print_digits(Output& out, const RealRequest& r, unsigned jobs, std::string& why) {
    const std::uint64_t count = r.digits.value_or(r.measure ? 200 : 0);
    std::optional<std::string> digits, short_digits;
    if (r.digits) {
        ProgressWatch watch;
        digits = certified_digits(r.expression, *r.digits, watched_steps(watch, r.label));
        if (!digits) {
            why = convergence_shortfall(r.expression,
                                        static_cast<long>(static_cast<double>(*r.digits) * 3.33));
            // The digits that can be certified, fewer, as real prints the terms it can.
            for (std::uint64_t fewer = *r.digits / 2; fewer >= 1 && !short_digits; fewer /= 2)
                short_digits = certified_digits(r.expression, fewer);
        }
    }
    RuleMeasures m;
    if (r.measure) {
        const GeneralizedRule& rule = r.expression.rules.front();
        m = measure_rule(rule, certify_rule(rule), count, jobs);
    }
    if (r.json) {
        put(out, "{\"input\":");
        put_json_string(out, r.label);
        if (r.digits) {
            put(out, ",\"digits\":");
            if (digits || short_digits)
                put_json_string(out, digits ? *digits : *short_digits);
            else
                put(out, "null");
        }
        if (r.measure) {
            put(out, ",\"digits_per_term\":" + fixed(m.digits_per_term, 6));
            put(out, ",\"gcd_digits_per_term\":" + fixed(m.gcd_digits_per_term, 6));
            put(out, ",\"measures\":[");
            for (std::size_t i = 0; i < m.at.size(); ++i) {
                const RuleMeasure& x = m.at[i];
                put(out, i == 0 ? "{\"n\":" : ",{\"n\":");
                put_json_integer(out, x.n);
                put(out, ",\"q_digits\":" + fixed(x.q_digits, 3) +
                             ",\"gcd_digits\":" + fixed(x.gcd_digits, 3) + ",\"error_digits\":" +
                             fixed(x.error_digits, 3) + ",\"delta\":" + fixed(x.delta, 6) + "}");
            }
            put(out, "]");
        }
        put(out, "}\n");
        return !r.digits || digits.has_value();
    }
    if (digits || short_digits) {
        put(out, digits ? *digits : *short_digits);
        put(out, '\n');
    }
    if (r.measure) {
        put(out, "rate " + fixed(m.digits_per_term, 4) + " digits a term, gcd " +
                     fixed(m.gcd_digits_per_term, 4) + " digits a term\n");
        put(out, "n q_digits gcd_digits error_digits delta\n");
        for (const RuleMeasure& x : m.at)
            put(out, std::to_string(x.n) + " " + fixed(x.q_digits, 1) + " " +
                         fixed(x.gcd_digits, 1) + " " + fixed(x.error_digits, 1) + " " +
                         fixed(x.delta, 6) + "\n");
    }
    return !r.digits || digits.has_value();
}

std::optional<Constant> streamed_constant(const Expression& e) {
    if (e.nodes.size() != 1 || e.nodes[0].kind != ExpressionKind::constant) return std::nullopt;
    if (e.nodes[0].constant == NamedConstant::pi) return Constant::pi;
    if (e.nodes[0].constant == NamedConstant::e) return Constant::e;
    return std::nullopt;
}

// Beyond its resident memory, a run holds address space: each thread's stack reserves 8 MiB,
// and each heap of glibc's 64 MiB (HEAP_MAX_SIZE), as many heaps as threads but, as main caps
// them under RLIMIT_AS, in an eighth of the limit at most.
std::uint64_t threads_address_space(unsigned threads, std::uint64_t limit) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    return 8 * mib * threads + std::min(limit / 8, 64 * mib * threads);
}

// Before a long expansion of pi or e starts: its planned peak must fit every bound on this
// process's memory, else it is refused at once rather than ended midway, its file half
// written.  Below 10^5 terms a run holds a few tens of MB at most and nothing is planned.
void check_memory_plan(const RealRequest& r, unsigned jobs) {
    const std::uint64_t count = r.terms.value_or(default_terms);
    if (!r.constant || count < 100000) return;
    const std::uint64_t regular =
        r.kind == Kind::regular ? count : regular_terms_for(r.kind, count);
    std::uint64_t needed = constant_terms_bytes(*r.constant, regular);
    if (!r.only_terms) needed += 96 * count; // the terms held, an mpz and its limbs each
    for (const MemoryBound& bound : memory_bounds()) {
        const std::uint64_t held =
            needed + (bound.address_space
                          ? threads_address_space(std::min(jobs, usable_cores()), bound.bytes)
                          : 0);
        if (held > bound.bytes)
            throw TooLargeToRun{r.label + " --terms " + std::to_string(count), held, bound.bytes,
                                bound.source};
    }
}

struct RealArguments {
    std::string number;
    std::string terms;
    const CLI::Option* terms_option = nullptr;
    std::string digits;
    const CLI::Option* digits_option = nullptr;
    bool measure = false;
    bool only_terms = false;
    bool partial = false;
    Shared shared;
};

} // namespace

void add_real(CLI::App& app, Invocation& invocation) {
    CLI::App* sub =
        app.add_subcommand("real", "expansion of a real number written as an expression");
    auto args = std::make_shared<RealArguments>();
    sub->add_option("EXPR", args->number,
                    "a number: 355/113, -12.5e-3, (1+sqrt(5))/2, 2^(1/3), log(2), zeta(3), ...")
        ->required();
    args->terms_option =
        sub->add_option("--terms", args->terms, "at most K terms (irrationals: 10)")
            ->type_name("K");
    sub->add_flag("--only-terms", args->only_terms, "the line of terms alone");
    sub->add_flag("--partial", args->partial,
                  "with --json, before the answer, the terms of each ball that fell short");
    args->digits_option =
        sub->add_option("--digits", args->digits, "D certified significant decimal digits, cut")
            ->type_name("D");
    sub->add_flag("--measure", args->measure,
                  "of the one cf(b0, a, b): digits a term, the gcd's growth and the "
                  "irrationality measure estimate delta at a few n");
    add_json_option(*sub, args->shared);
    add_jobs_option(*sub, args->shared);
    add_kind_option(*sub, args->shared);
    sub->footer(
        "EXPR: numbers (integers, decimals, -12.5e-3: exact); + - * / ^ (^ right-associative,\n"
        "above unary minus); parentheses; constants pi e phi euler catalan (e^x is exp(x));\n"
        "functions sqrt cbrt root(x, n) exp log sin cos tan asin acos atan sinh cosh tanh\n"
        "gamma zeta; side by side is a product (2pi, 2sqrt(2)); UTF-8 √ π × · − ² ³.\n"
        "Or the bracket form, '[0; 1, (8, 3, 34, 3)]', or one ended by a rule of polynomials\n"
        "in k, '[2; (1, 2k, 1) for k >= 1]', whose terms are printed as it writes them.\n"
        "cf(b0, a(n), b(n)): b0 + a(1)/(b(1) + a(2)/(b(2) + ...)), a and b polynomials in n\n"
        "with rational coefficients: cf(1, n^2, 2n+1) is 4/pi; refused unless shown to converge.\n"
        "Rationals expand exactly; quadratic irrationals print their period:\n"
        "'sqrt(7) : 2, ( 1 1 1 4 )  T=4'; other terms are certified, and when fewer than K\n"
        "can be (a hidden rational, as sin(pi)) those are printed and the exit status is 1.\n"
        "--partial --json: the balls start at 64 bits and double; each that falls short writes\n"
        "the terms it certified beyond those before, {\"partial\":{\"from\":0,\"terms\":[3,7],\n"
        "\"bits\":64,\"try\":1}}, so that work stopped early has given what it found.");
    sub->callback([args, &invocation] {
        auto request = std::make_shared<RealRequest>();
        request->label = without_spaces(args->number);
        if (args->number.empty()) throw UsageError{"empty argument: ''"};
        if (const std::size_t at = args->number.find_first_not_of(" \t\n\r");
            at != std::string::npos && args->number[at] == '[') {
            // The bracket form: a rule's terms as it writes them, or the exact value.
            try {
                WrittenExpansion written = parse_written_expansion(args->number);
                if (written.rule.empty())
                    request->exact = expansion_value(written);
                else {
                    request->label = print_written_expansion(written);
                    request->rule = std::move(written);
                }
            } catch (const WrittenExpansionError& e) {
                throw UsageError{e.message + ": " + quoted_argument(args->number)};
            }
        } else {
            try {
                request->expression = parse_expression(args->number);
                request->constant = streamed_constant(request->expression);
                if (!request->constant) request->exact = exact_value(request->expression);
                if (!request->constant && !request->exact) check_reach(request->expression);
            } catch (const ExpressionError& e) {
                throw UsageError{quoted_argument(args->number) + ": " + e.message};
            }
        }
        if (given(args->terms_option)) request->terms = parse_count(args->terms, "--terms");
        if (given(args->digits_option)) {
            request->digits = parse_count(args->digits, "--digits");
            if (*request->digits == 0) throw UsageError{"--digits: at least 1"};
        }
        request->measure = args->measure;
        if (request->measure && request->expression.rules.size() != 1)
            throw UsageError{quoted_argument(args->number) +
                             ": --measure takes an expression with one cf(b0, a, b)"};
        if (request->measure && request->exact)
            throw UsageError{quoted_argument(args->number) +
                             ": --measure: the continued fraction ends, its value is rational"};
        request->only_terms = args->only_terms;
        request->json = args->shared.json;
        request->partial = args->partial;
        if (request->partial && (!request->json || request->only_terms))
            throw UsageError{"--partial writes lines of JSON beside the answer: it needs --json "
                             "and no --only-terms"};
        request->kind = parse_kind(args->shared);
        if (request->partial && request->kind != Kind::regular)
            throw UsageError{"--partial writes the regular terms of each ball: it takes no --kind"};
        const unsigned jobs = parse_jobs(args->shared);
        check_memory_plan(*request, jobs);
        invocation.run = [request, jobs, &invocation](Output& out) {
            set_ball_threads(jobs);
            if (request->digits || request->measure) {
                std::string why;
                if (!print_digits(out, *request, jobs, why)) {
                    invocation.status = 1;
                    invocation.failure =
                        request->label + ": the digits asked could not all be certified" +
                        (why.empty() ? std::string(" (the value may be rational)") : "; " + why);
                }
                return;
            }
            std::size_t certified = 0;
            if (!print_real(out, *request, certified)) {
                invocation.status = 1;
                const std::string why = convergence_shortfall(
                    request->expression,
                    static_cast<long>(3.5 * static_cast<double>(certified + 8)) + 64);
                invocation.failure = request->label + ": only " + std::to_string(certified) +
                                     " terms could be certified" +
                                     (why.empty() ? " (the value may be rational)" : "; " + why);
            }
        };
    });
}

} // namespace contfrac
