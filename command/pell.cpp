// contfrac pell N...: the smallest positive solutions of x^2 - N y^2 = 1, as pell_table
// prints them ("  rac  2 :    3   2"), or with --solutions J the first J as pell_three does,
// or with --regulator their sizes alone, or with --steps the powers of the fundamental unit.

#include <array>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "command/equals_values.hpp"
#include "command/pell_equation.hpp"
#include "command/progress.hpp"
#include "command/radicands.hpp"
#include "engine/integers/decimal.hpp"
#include "engine/integers/memory.hpp"
#include "engine/pell/pell.hpp"
#include "engine/pell/regulator.hpp"

namespace contfrac {
namespace {

struct PellRequest {
    bool json = false;
    bool negative = false;   // also x^2 - N y^2 = -1
    std::uint64_t count = 1; // solutions of each equation
    bool listed = false;     // --solutions: pell_three's layout
    bool sizes = false;      // --regulator: digit counts and R, no digits
    bool steps = false;      // --steps: the powers of the fundamental unit written out
    unsigned threads = 1;    // for one radicand alone, its product may use several
};

// The first count solutions from the smallest, (x_j + y_j sqrt n) = (x_1 + y_1 sqrt n)^j
// for +1; for -1 every second power of its smallest, stepping by the +1 unit.
template <class Each>
void each_solution(const PellSolution& smallest, const PellSolution& unit, const Integer& n,
                   std::uint64_t count, Each&& each) {
    PellSolution s = smallest;
    for (std::uint64_t j = 1; j <= count; ++j) {
        each(s);
        // The step after the last is left out, as it would multiply large numbers for nothing. For
        // n = 2 the unit 3 + 2 sqrt 2 is followed by 17 + 12 sqrt 2; from 1 + sqrt 2, the smallest
        // for -1, the same step gives 7 + 5 sqrt 2.
        if (j < count) s = next_pell_solution(unit, s, n);
    }
}

// A null smallest means that the equation has no solution, and gives an empty array. The step is
// a.plus for both equations: its norm is 1, so a list that starts at -1 stays at -1.
void put_json_solutions(Output& out, const PellAnswer& a, const PellSolution* smallest,
                        const Integer& n, std::uint64_t count, unsigned threads) {
    put(out, '[');
    if (smallest != nullptr) {
        bool first = true;
        each_solution(*smallest, a.plus, n, count, [&](const PellSolution& s) {
            if (!first) put(out, ',');
            first = false;
            put_json_solution(out, s, threads);
            // Done after each solution, so that a long list leaves in blocks and a failed write
            // ends it before the next power is computed.
            flush_or_stop(out);
        });
    }
    put(out, ']');
}

// One object on one line. For a square the period is 0 and "solutions" is empty. The "negative"
// key appears only when asked for, and its array is empty when a.minus holds nothing.
void print_json(Output& out, const Integer& n, const PellAnswer& a, const PellRequest& r) {
    put(out, "{\"n\":");
    put_json_integer(out, n);
    put(out, ",\"root\":");
    put_json_integer(out, a.root);
    put(out, ",\"period\":");
    put_json_integer(out, a.period);
    put(out, ",\"solutions\":");
    put_json_solutions(out, a, a.period > 0 ? &a.plus : nullptr, n, r.count, r.threads);
    if (r.negative) {
        put(out, ",\"negative\":");
        put_json_solutions(out, a, a.minus ? &*a.minus : nullptr, n, r.count, r.threads);
    }
    put(out, "}\n");
}

void print_table_line(Output& out, const Integer& n, const PellAnswer& a, bool negative,
                      unsigned threads) {
    put(out, "  rac ");
    put_padded(out, n, 2);
    put(out, " :  ");
    // Period 0 marks a square, for which a.plus must not be read as a solution. The line ends here
    // even with --negative, so the message stands once for both equations.
    if (a.period == 0) {
        put(out, "pas de solution positive\n");
        return;
    }
    put(out, "  ");
    put_pair(out, a.plus, threads);
    if (negative) {
        put(out, "   ");
        if (a.minus)
            put_pair(out, *a.minus, threads);
        else
            put(out, "pas de solution positive");
    }
    put(out, '\n');
}

// A heading with the period, then one block for each equation asked for. A square gets the heading
// line alone.
void print_listed(Output& out, const Integer& n, const PellAnswer& a, const PellRequest& r) {
    put(out, "rac ");
    put_padded(out, n, 2);
    put(out, " : ");
    if (a.period == 0) {
        put(out, "pas de solution\n");
        return;
    }
    put(out, "  T=");
    put_word(out, a.period);
    put(out, '\n');
    // The right-hand side comes as text because it is only printed; the equation itself is fixed
    // by the smallest solution passed in.
    auto list = [&](const PellSolution& smallest, const char* right) {
        put(out, "\n" + first_solutions(r.count) + " de x^2 - ");
        put_integer(out, n);
        put(out, " * y^2 = ");
        put(out, right);
        put(out, '\n');
        const Progress shown = counted_progress("solutions of pell ", n);
        std::uint64_t done = 0;
        each_solution(smallest, a.plus, n, r.count, [&](const PellSolution& s) {
            put_pair(out, s, r.threads);
            put(out, '\n');
            flush_or_stop(out);
            // The progress callback can be empty, hence the test. The count starts again from 0
            // for the list of -1.
            if (shown) shown(++done);
        });
    };
    list(a.plus, "1");
    if (!r.negative) return;
    if (a.minus)
        list(*a.minus, "-1");
    else
        put(out, "\npas de solution positive de x^2 - " + n.get_str() + " * y^2 = -1\n");
}

// "x: 13 chiffres", the words' number agreeing.
void put_digit_count(Output& out, const char* name, std::uint64_t digits) {
    // The singular is for exactly 1: "1 chiffre", "2 chiffres".
    put(out, name);
    put(out, ": ");
    put_word(out, digits);
    put(out, digits == 1 ? " chiffre" : " chiffres");
}

// "  rac 61 :   T=11   x: 10 chiffres   y: 9 chiffres   R=10.9926553826593126   (norme -1 :
// x + y rac N = exp(2R))", or its JSON with "digits" and "regulator" null for a square: the
// digits are of the solution of +1, R = ln e of the fundamental unit e, which for an odd
// period is the solution of -1, with e^2 the solution of +1.
void print_size(Output& out, const Integer& n, const PellRequest& r) {
    RegulatorWork work;
    work.progress = counted_progress("terms of pell ", n);
    const PellSize size = pell_size(n, work);
    if (r.json) {
        put(out, "{\"n\":");
        put_json_integer(out, n);
        put(out, ",\"root\":");
        put_json_integer(out, size.root);
        put(out, ",\"period\":");
        put_json_integer(out, size.period);
        if (size.period == 0) {
            put(out, ",\"digits\":null,\"regulator\":null}\n");
            return;
        }
        put(out, ",\"digits\":{\"x\":");
        put_json_integer(out, size.x_digits);
        put(out, ",\"y\":");
        put_json_integer(out, size.y_digits);
        put(out, "},\"regulator\":");
        put_json_string(out, size.regulator);
        put(out, size.period % 2 == 1 ? ",\"unit_norm\":-1}\n" : ",\"unit_norm\":1}\n");
        return;
    }
    put(out, "  rac ");
    put_padded(out, n, 2);
    put(out, " :  ");
    if (size.period == 0) {
        put(out, "pas de solution positive\n");
        return;
    }
    put(out, " T=");
    put_word(out, size.period);
    put(out, "   ");
    put_digit_count(out, "x", size.x_digits);
    put(out, "   ");
    put_digit_count(out, "y", size.y_digits);
    put(out, "   R=");
    put(out, size.regulator);
    // An odd period: R is of the unit of norm -1, whose square is the solution counted.
    if (size.period % 2 == 1) put(out, "   (norme -1 : x + y rac N = exp(2R))");
    put(out, '\n');
}

// Measured at the first call and kept, because the progress callback asks again at each report.
// The initialisation of a local static runs once even when several threads arrive together.
std::uint64_t usable() {
    static const std::uint64_t bytes = usable_memory();
    return bytes;
}

// Stops the walk of the period once the answer is sure not to fit in memory.
Progress checked_progress(const Integer& n) {
    // n is held by reference, so the callback must not outlive the radicand it was made for;
    // print_pell uses both within one call. The exception passes out through solve_pell, which is
    // where the callback is run.
    return [&n, shown = counted_progress("terms of pell ", n)](std::uint64_t terms) {
        const std::uint64_t needed = pell_bytes_at_least(n, terms);
        if (needed > usable()) throw NotEnoughMemory{"pell " + n.get_str(), needed};
        if (shown) shown(terms);
    };
}

// Before the first of the solutions is written: the last must fit in memory.
void check_solutions(const Integer& n, const PellAnswer& a, std::uint64_t count) {
    // The first solution is already in memory, so a count of 1 leaves nothing to check, and a
    // square has no solution to raise to a power.
    if (count < 2 || a.period == 0) return;
    // The digits grow in proportion to the count: for n = 61, x_1 has 10 digits and x_10 has 96.
    const std::uint64_t needed = pell_power_bytes_at_least(n, a.plus.x, count);
    if (needed > usable())
        throw NotEnoughMemory{"pell " + n.get_str() + " --solutions " + std::to_string(count),
                              needed};
}

// The powers of the fundamental unit u = x_1 + y_1 sqrt n of Z[sqrt n], u^j = x_j + y_j sqrt n
// by u^(j+1) = u u^j: x_(j+1) = x_1 x_j + n y_1 y_j, y_(j+1) = y_1 x_j + x_1 y_j.  When T is
// odd u solves x^2 - n y^2 = -1, its odd powers are the solutions of -1 and its even ones
// those of +1; else u is the smallest solution of +1 and its powers are all of them.
struct UnitPower {
    std::uint64_t j = 0;
    PellSolution s;
    int norm = 1;
};

std::vector<UnitPower> unit_powers(const Integer& n, const PellAnswer& a, std::uint64_t count) {
    std::vector<UnitPower> powers;
    if (a.period == 0) return powers;
    const PellSolution& unit = a.minus ? *a.minus : a.plus;
    const int unit_norm = a.minus ? -1 : 1;
    UnitPower p{1, unit, unit_norm};
    for (;;) {
        powers.push_back(p);
        if (p.j == count) return powers;
        p.s = next_pell_solution(unit, p.s, n);
        p.norm *= unit_norm;
        ++p.j;
    }
}

void print_json_powers(Output& out, const Integer& n, const PellAnswer& a,
                       const std::vector<UnitPower>& powers, unsigned threads) {
    put(out, "{\"n\":");
    put_json_integer(out, n);
    put(out, ",\"root\":");
    put_json_integer(out, a.root);
    put(out, ",\"period\":");
    put_json_integer(out, a.period);
    put(out, ",\"unit\":");
    if (powers.empty()) {
        put(out, "null,\"powers\":[]}\n");
        return;
    }
    put(out, "{\"x\":");
    put_json_integer(out, powers.front().s.x, threads);
    put(out, ",\"y\":");
    put_json_integer(out, powers.front().s.y, threads);
    put(out, ",\"norm\":");
    put(out, powers.front().norm < 0 ? "-1" : "1");
    put(out, "},\"powers\":[");
    for (const UnitPower& p : powers) {
        put(out, p.j > 1 ? ",{\"n\":" : "{\"n\":");
        put_json_integer(out, p.j);
        put(out, ",\"x\":");
        put_json_integer(out, p.s.x, threads);
        put(out, ",\"y\":");
        put_json_integer(out, p.s.y, threads);
        put(out, ",\"norm\":");
        put(out, p.norm < 0 ? "-1" : "1");
        put(out, '}');
        flush_or_stop(out);
    }
    put(out, "]}\n");
}

// "rac  7 :   T=4", the unit named, its recurrence with n y_1 worked out, then the table
// n, x_n, y_n, x_n^2 - N y_n^2 with its columns right-aligned to the last power, the widest.
void print_powers(Output& out, const Integer& n, const PellAnswer& a,
                  const std::vector<UnitPower>& powers) {
    put(out, "rac ");
    put_padded(out, n, 2);
    put(out, " :   T=");
    put_word(out, a.period);
    put(out, '\n');
    const std::string root = "sqrt(" + n.get_str() + ")";
    if (powers.empty()) {
        put(out, n.get_str() + " is a square: x^2 - " + n.get_str() +
                     " y^2 = 1 has no solution with y > 0\n");
        return;
    }
    const PellSolution& u = powers.front().s;
    const std::string x1 = u.x.get_str(), y1 = u.y.get_str();
    const std::string unit = x1 + " + " + y1 + " " + root;
    const std::string norm = "x^2 - " + n.get_str() + " y^2 = ";
    put(out, "fundamental unit " + unit + ", of norm " +
                 (a.minus ? norm + "-1: T is odd, its odd powers solve " + norm +
                                "-1 and its even ones " + norm + "1\n"
                          : norm + "1: its powers are every solution of " + norm + "1\n"));
    put(out, "(" + unit + ")^n = x_n + y_n " + root + ":  x_(n+1) = " + x1 + " x_n + " +
                 Integer(n * u.y).get_str() + " y_n,  y_(n+1) = " + y1 + " x_n + " + x1 + " y_n\n");
    const UnitPower& last = powers.back();
    const std::array<std::size_t, 3> widths = {
        std::max<std::size_t>(1, std::to_string(last.j).size()),
        std::max<std::size_t>(1, last.s.x.get_str().size()),
        std::max<std::size_t>(1, last.s.y.get_str().size())};
    put(out, std::string(widths[0] - 1, ' ') + "n  " + std::string(widths[1] - 1, ' ') + "x  " +
                 std::string(widths[2] - 1, ' ') + "y  norm\n");
    for (const UnitPower& p : powers) {
        put_padded(out, Integer(p.j), widths[0]);
        put(out, "  ");
        put_padded(out, p.s.x, widths[1]);
        put(out, "  ");
        put_padded(out, p.s.y, widths[2]);
        put(out, p.norm < 0 ? "    -1\n" : "     1\n");
        flush_or_stop(out);
    }
}

void print_pell(Output& out, const Integer& n, const PellRequest& r) {
    if (r.sizes) {
        print_size(out, n, r);
        return;
    }
    Work work;
    work.threads = r.threads;
    work.progress = checked_progress(n);
    // The decimal powers of x and y built while x's last products are computed, on threads of
    // their own; waited for, if need be, when the first of them is written.
    std::future<void> powers;
    work.on_digits = [&powers, threads = r.threads](std::size_t digits) {
        powers = std::async(std::launch::async, [=] { prepare_decimal(digits, threads); });
    };
    const PellAnswer a = solve_pell(n, work);
    check_solutions(n, a, r.count);
    if (r.steps) {
        const std::vector<UnitPower> written = unit_powers(n, a, r.count);
        if (r.json)
            print_json_powers(out, n, a, written, r.threads);
        else
            print_powers(out, n, a, written);
    } else if (r.json) {
        print_json(out, n, a, r);
    } else if (r.listed) {
        print_listed(out, n, a, r);
    } else {
        print_table_line(out, n, a, r.negative, r.threads);
    }
}

struct PellArguments {
    std::vector<std::string> numbers;
    std::string solutions;
    const CLI::Option* solutions_option = nullptr;
    bool negative = false;
    bool regulator = false;
    bool steps = false;
    std::string equals;
    const CLI::Option* equals_option = nullptr;
    Shared shared;
};

// The values of K of --equals, and N not a square when given alone.
std::vector<Integer> parse_equals(const PellArguments& args) {
    // Parsed before the other checks, so a malformed K is reported ahead of a clash with
    // --negative.
    std::vector<Integer> ks = parse_equals_values(args.equals);
    if (args.negative)
        throw UsageError{"--negative does not go with --equals: '" + args.equals + "'"};
    // Only a single typed operand can be judged now; the words of "-" or "@FILE" are not read
    // until the command runs.
    const bool typed = args.numbers.size() == 1 && args.numbers.front() != "-" &&
                       args.numbers.front().front() != '@';
    const std::vector<Span> spans = typed ? parse_spans(args.numbers) : std::vector<Span>{};
    if (spans.size() == 1 && spans.front().first == spans.front().last) {
        // The root is rounded down, so its square equals N only for a perfect square: 9 gives 3
        // and 3 * 3 = 9, while 10 gives 3 and 9 is not 10. A range such as 4..10 does not reach
        // this test.
        const Integer root = sqrt(spans.front().first);
        if (root * root == spans.front().first)
            throw UsageError{"N is a square, which --equals does not take: '" +
                             args.numbers.front() + "'"};
    }
    return ks;
}

} // namespace

// "Les trois premières solutions", in words up to ten.
std::string first_solutions(std::uint64_t count) {
    // Indexed by the count itself, so 3 gives "trois". The entry for 1 is never used, as that case
    // returns below, and from 11 on the number is written in digits.
    static constexpr std::array<const char*, 11> words = {
        "", "", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf", "dix"};
    // The two escapes are the UTF-8 bytes of an e with a grave accent. The r after them is no
    // hexadecimal digit, so the second escape ends where it should.
    if (count == 1) return "La premi\xC3\xA8re solution";
    const std::string number = count < words.size() ? words[count] : std::to_string(count);
    return "Les " + number + " premi\xC3\xA8res solutions";
}

void add_pell(CLI::App& app, Invocation& invocation) {
    CLI::App* sub =
        app.add_subcommand("pell", "smallest solutions of x^2 - N y^2 = 1 (and = -1), or = K");
    auto args = std::make_shared<PellArguments>();
    sub->add_option("N", args->numbers,
                    "N >= 0 or ranges A..B; - or @FILE reads them from standard input or FILE")
        ->required();
    sub->add_flag("--negative", args->negative, "also the smallest solution of x^2 - N y^2 = -1");
    args->solutions_option =
        sub->add_option("--solutions", args->solutions, "the first J solutions, one a line")
            ->type_name("J");
    sub->add_flag("--regulator", args->regulator,
                  "the sizes alone: digits of x and y, R = ln(unit)");
    sub->add_flag("--steps", args->steps,
                  "the powers (x_1 + y_1 sqrt N)^n = x_n + y_n sqrt N of the fundamental unit, "
                  "n up to J of --solutions (default 5), and their recurrence");
    args->equals_option =
        sub->add_option("--equals", args->equals,
                        "the classes of x^2 - N y^2 = K instead, for K != 0, a list 3,-7 or "
                        "ranges -20..20 (0 skipped); squares in a range are skipped")
            ->type_name("K");
    add_json_option(*sub, args->shared);
    refuse_kind_option(*sub);
    add_jobs_option(*sub, args->shared);
    sub->callback([args, &invocation] {
        if (args->regulator && given(args->solutions_option))
            throw UsageError{"--regulator and --solutions cannot be used together"};
        if (args->regulator && args->negative)
            throw UsageError{"--regulator and --negative cannot be used together"};
        if (args->regulator && given(args->equals_option))
            throw UsageError{"--regulator and --equals cannot be used together"};
        if (args->steps && args->regulator)
            throw UsageError{"--steps and --regulator cannot be used together"};
        if (args->steps && given(args->equals_option))
            throw UsageError{"--steps and --equals cannot be used together"};
        auto operands = std::make_shared<Operands>(radicand_operands(args->numbers));
        if (given(args->equals_option)) {
            auto request = std::make_shared<EquationRequest>();
            const std::vector<Integer> ks = parse_equals(*args);
            request->json = args->shared.json;
            request->listed = given(args->solutions_option);
            if (request->listed) request->count = parse_count(args->solutions, "--solutions");
            const unsigned jobs = parse_jobs(args->shared);
            // Each K's plan once, for every N.
            for (const Integer& k : ks)
                request->plans.push_back(plan_pell_equation(k));
            request->named = ks.size() > 1;
            invocation.run = [operands, jobs, request](Output& out) {
                for_each_radicand(
                    out, *operands, jobs,
                    [request](Output& o, const Integer& n) { print_pell_equation(o, n, *request); },
                    counted_progress("answers of pell"));
            };
            return;
        }
        PellRequest request;
        request.json = args->shared.json;
        request.negative = args->negative;
        request.listed = given(args->solutions_option);
        request.sizes = args->regulator;
        request.steps = args->steps;
        if (request.steps) request.count = 5;
        if (request.listed) request.count = parse_count(args->solutions, "--solutions");
        const unsigned jobs = parse_jobs(args->shared);
        if (single_radicand(*operands)) request.threads = jobs;
        invocation.run = [operands, jobs, request](Output& out) {
            for_each_radicand(
                out, *operands, jobs,
                [request](Output& o, const Integer& n) { print_pell(o, n, request); },
                counted_progress("answers of pell"));
        };
    });
}

} // namespace contfrac
