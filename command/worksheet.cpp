// contfrac worksheet: exercises for a class and their answer key, as text or as a LaTeX
// document, drawn from a seed by a generator of its own so that a seed gives the same sheet
// on every machine; every answer is the engine's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "engine/expansions/best_approximation.hpp"
#include "engine/pell/pell.hpp"
#include "engine/pell/pell_equation.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/reals/euclid_steps.hpp"
#include "engine/reals/expansion.hpp"
#include "engine/reals/expression.hpp"

namespace contfrac {
namespace {

// SplitMix64 (Steele, Lea and Flood 2014): the state steps by the golden gamma
// 0x9E3779B97F4A7C15 and each output is the state mixed by two xor-shift-multiplies.  A draw
// below a bound rejects the outputs under 2^64 mod bound, so that every value is as likely;
// nothing here depends on the library's distributions, whose output differs between them.
struct Generator {
    std::uint64_t state = 0;
};

// Each call moves the state on, so the number and order of calls decide the sheet. One more draw
// anywhere changes what every later exercise gets from the same seed.
std::uint64_t next(Generator& g) {
    std::uint64_t z = g.state += 0x9E3779B97F4A7C15;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// Uniform in [lo, hi], lo <= hi.
std::int64_t between(Generator& g, std::int64_t lo, std::int64_t hi) {
    // The width is taken in signed arithmetic and must not overflow; a range of all 2^64 values
    // would wrap bound to 0 and divide by zero below. The ranges in levels are far smaller.
    const std::uint64_t bound = static_cast<std::uint64_t>(hi - lo) + 1;
    // Unsigned 0 - bound is 2^64 - bound, which leaves the same remainder as 2^64 itself. For
    // bound 6 the threshold is 4: outputs 0 to 3 are drawn again, and the 2^64 - 4 left divide
    // evenly into six classes.
    const std::uint64_t threshold = (0 - bound) % bound;
    std::uint64_t x = next(g);
    while (x < threshold)
        x = next(g);
    return lo + static_cast<std::int64_t>(x % bound);
}

// The order must match exercise_names: parse_exercises casts an index in that array to an
// Exercise, and print_json casts back to find the name.
enum class Exercise { period, pell, fraction, approx, equation };

constexpr std::array<std::string_view, 5> exercise_names = {"period", "pell", "fraction", "approx",
                                                            "equation"};

// What each difficulty draws from: the radicands and the period T of sqrt(N); the radicands
// and the digits of x in x^2 - N y^2 = 1; the denominators and the number of terms of a
// fraction; the radicands and the bounds D on the denominator nearest sqrt(N); the radicands,
// |k| and the digits of the smallest x of x^2 - N y^2 = k.
struct Level {
    std::string_view name;
    // Each pair is a lowest and a highest value, both included. The radicands, denominators,
    // approx_d and equation_k are drawn from by between; period_t, fraction_terms and the digit
    // counts are only tested by within, after the answer is known.
    std::int64_t period_n[2], period_t[2];
    std::int64_t pell_n[2], pell_digits[2];
    std::int64_t fraction_den[2], fraction_terms[2];
    std::int64_t approx_n[2], approx_d[2];
    std::int64_t equation_n[2], equation_k[2], equation_digits[2];
};

// The pairs are matched to the members of Level by position alone, so a member added or moved
// there must be added or moved in all three entries. All have the same type, and a swap would
// compile.
constexpr std::array<Level, 3> levels = {{
    {"easy",
     {2, 50},
     {1, 4},
     {2, 99},
     {1, 3},
     {10, 99},
     {3, 4},
     {2, 30},
     {5, 20},
     {2, 30},
     {2, 10},
     {1, 3}},
    {"medium",
     {51, 500},
     {5, 8},
     {2, 199},
     {4, 8},
     {100, 9999},
     {5, 7},
     {2, 99},
     {50, 500},
     {2, 99},
     {2, 30},
     {2, 6}},
    {"hard",
     {501, 5000},
     {9, 20},
     {2, 999},
     {9, 30},
     {10000, 1000000},
     {8, 12},
     {100, 999},
     {1000, 100000},
     {100, 999},
     {2, 100},
     {4, 30}},
}};

// One exercise in both forms, and its answer: a line, and for a fraction Euclid's divisions.
struct Item {
    std::string question, question_latex;
    std::string answer, answer_latex;
    // Filled by draw_fraction alone and left empty by the other kinds; the two lists hold the same
    // divisions in the same order.
    std::vector<std::string> working, working_latex;
};

// The integer root is rounded down, so squaring it gives n back only for a perfect square: 49
// gives 7 and 49, while 50 gives 7 and 49 again. The draws use this to reject radicands whose root
// is rational.
bool is_square(const Integer& n) {
    const Integer root = sqrt(n);
    return root * root == n;
}

// Joins the terms from index from up to but not including to. An empty range gives an empty
// string, which draw_fraction relies on for an expansion of a single term.
std::string joined(const std::vector<Integer>& terms, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i)
        s += (i > from ? ", " : "") + terms[i].get_str();
    return s;
}

// "x^2 - 13 y^2 = -4" and its LaTeX.
std::string equation_text(const Integer& n, const Integer& k) {
    return "x^2 - " + n.get_str() + " y^2 = " + k.get_str();
}
std::string equation_latex(const Integer& n, const Integer& k) {
    return "$x^2 - " + n.get_str() + "y^2 = " + k.get_str() + "$";
}

std::string solution_text(const PellSolution& s) {
    return "x = " + s.x.get_str() + ", y = " + s.y.get_str();
}
std::string solution_latex(const PellSolution& s) {
    return "$x = " + s.x.get_str() + "$, $y = " + s.y.get_str() + "$";
}

// The sign is dropped before counting, so -13 has 2 digits; 0 has 1.
std::size_t digits(const Integer& v) {
    return Integer(abs(v)).get_str().size();
}

// Both ends count as inside. The parameter is a reference to an array of exactly two, so a range
// of another length does not compile.
bool within(std::int64_t v, const std::int64_t (&range)[2]) {
    return range[0] <= v && v <= range[1];
}

// Each draw fills item and says whether it fits the difficulty's bounds.
bool draw_period(Generator& g, const Level& level, Item& item) {
    const Integer n(between(g, level.period_n[0], level.period_n[1]));
    if (is_square(n)) return false;
    // The integer part goes in first and the period's terms follow, which is why the answers write
    // terms[0] before the bracketed period and join from index 1. For N = 7 the terms are 2, 1, 1,
    // 1, 4 and the answer reads sqrt(7) = [2; (1, 1, 1, 4)], period 4.
    std::vector<Integer> terms{sqrt(n)};
    const QuadraticPeriod period =
        for_each_period_term(n, [&](const auto& a) { terms.emplace_back(a); });
    if (!within(static_cast<std::int64_t>(period.period), level.period_t)) return false;
    const std::string t = std::to_string(period.period);
    item.question = "Expand sqrt(" + n.get_str() + ") as a continued fraction and give its period.";
    item.question_latex =
        "Expand $\\sqrt{" + n.get_str() + "}$ as a continued fraction and give its period.";
    item.answer = "sqrt(" + n.get_str() + ") = [" + terms[0].get_str() + "; (" +
                  joined(terms, 1, terms.size()) + ")], period " + t;
    item.answer_latex = "$\\sqrt{" + n.get_str() + "} = [" + terms[0].get_str() + "; \\overline{" +
                        joined(terms, 1, terms.size()) + "}]$, period $" + t + "$";
    return true;
}

// Difficulty is judged by the length of x, known only once the equation is solved. N = 13 gives x
// = 649, y = 180, three digits, which fits easy; N = 61 gives x = 1766319049, ten digits, which
// easy rejects.
bool draw_pell(Generator& g, const Level& level, Item& item) {
    const Integer n(between(g, level.pell_n[0], level.pell_n[1]));
    if (is_square(n)) return false;
    const PellAnswer a = solve_pell(n);
    if (!within(static_cast<std::int64_t>(digits(a.plus.x)), level.pell_digits)) return false;
    item.question =
        "Find the smallest solution in positive integers of " + equation_text(n, Integer(1)) + ".";
    item.question_latex =
        "Find the smallest solution in positive integers of " + equation_latex(n, Integer(1)) + ".";
    item.answer = solution_text(a.plus);
    item.answer_latex = solution_latex(a.plus);
    return true;
}

bool draw_fraction(Generator& g, const Level& level, Item& item) {
    const std::int64_t den = between(g, level.fraction_den[0], level.fraction_den[1]);
    // p runs up to four times the denominator, so the value lies above 0 and at most 4. When p is
    // below q the first term is 0.
    const Integer q(den), p(between(g, 1, 4 * den));
    Integer gcd;
    mpz_gcd(gcd.get_mpz_t(), p.get_mpz_t(), q.get_mpz_t());
    // Only fractions in lowest terms are asked. As every level's denominators start at 10 or more,
    // this also drops whole numbers.
    if (gcd != 1) return false;
    const std::vector<Integer> terms = rational_terms(p, q);
    // Counts the integer part too: 43/30 = [1; 2, 3, 4] has four terms and fits easy, which takes
    // 3 or 4.
    if (!within(static_cast<std::int64_t>(terms.size()), level.fraction_terms)) return false;
    const std::string f = p.get_str() + "/" + q.get_str();
    const std::string tex = "\\frac{" + p.get_str() + "}{" + q.get_str() + "}";
    item.question = "Expand " + f + " as a continued fraction by Euclid's algorithm.";
    item.question_latex = "Expand $" + tex + "$ as a continued fraction by Euclid's algorithm.";
    const std::string bracket = "[" + terms[0].get_str() + (terms.size() > 1 ? "; " : "") +
                                joined(terms, 1, terms.size()) + "]";
    item.answer = f + " = " + bracket;
    item.answer_latex = "$" + tex + " = " + bracket + "$";
    // Runs once the fraction is accepted, and adds one line per division. 43/30 starts with 43 = 1
    // * 30 + 13, then 30 = 2 * 13 + 4; the quotients 1, 2, 3, 4 are the terms of the answer.
    for_each_euclid_step(p, q, false, [&](const EuclidStep& s) {
        const std::string rest =
            s.a.get_str() + " * " + s.divisor.get_str() + " + " + s.remainder.get_str();
        item.working.push_back(s.dividend.get_str() + " = " + rest);
        // The & before the equals sign is the alignment point of the align* block that print_latex
        // wraps round these lines. A reader of the JSON's working_latex needs such an environment
        // as well.
        item.working_latex.push_back(s.dividend.get_str() + " &= " + s.a.get_str() + " \\cdot " +
                                     s.divisor.get_str() + " + " + s.remainder.get_str());
    });
    return true;
}

bool draw_approx(Generator& g, const Level& level, Item& item) {
    const Integer n(between(g, level.approx_n[0], level.approx_n[1]));
    if (is_square(n)) return false;
    const Integer d(between(g, level.approx_d[0], level.approx_d[1]));
    // The root is passed as a parsed expression, and d is the largest denominator allowed. For
    // sqrt(7), D = 5 gives 8/3, a convergent, while D = 12 gives 29/11, a semiconvergent that lies
    // closer than 8/3; the next convergent, 37/14, is out of reach.
    const Approximation best =
        best_approximation(expression_number(parse_expression("sqrt(" + n.get_str() + ")")), d);
    const char* kind =
        best.kind == ApproximationKind::convergent ? "a convergent" : "a semiconvergent";
    item.question = "Find the fraction nearest sqrt(" + n.get_str() +
                    ") among those with denominator at most " + d.get_str() + ".";
    item.question_latex = "Find the fraction nearest $\\sqrt{" + n.get_str() +
                          "}$ among those with denominator at most $" + d.get_str() + "$.";
    item.answer = best.value.num.get_str() + "/" + best.value.den.get_str() + ", " + kind;
    item.answer_latex =
        "$\\frac{" + best.value.num.get_str() + "}{" + best.value.den.get_str() + "}$, " + kind;
    return true;
}

bool draw_equation(Generator& g, const Level& level, Item& item) {
    const Integer n(between(g, level.equation_n[0], level.equation_n[1]));
    if (is_square(n)) return false;
    Integer k(between(g, level.equation_k[0], level.equation_k[1]));
    // The sign takes a draw of its own, an odd output making k negative. The magnitude starts at 2
    // in every level, so k is never 1, the equation draw_pell asks.
    if (next(g) % 2 == 1) k = -k;
    const PellEquationAnswer answer = solve_pell_equation(n, k);
    // Many pairs have no solution at all and are drawn again: x^2 - 3 y^2 = 2 has none, since a
    // square leaves 0 or 1 when divided by 3.
    if (answer.fundamental.empty()) return false;
    PellSolution smallest;
    for_each_positive_solution(answer, n, 1, [&](const PellSolution& s) { smallest = s; });
    if (!within(static_cast<std::int64_t>(digits(smallest.x)), level.equation_digits)) return false;
    item.question =
        "Find the smallest solution in positive integers of " + equation_text(n, k) + ".";
    item.question_latex =
        "Find the smallest solution in positive integers of " + equation_latex(n, k) + ".";
    item.answer = solution_text(smallest);
    item.answer_latex = solution_latex(smallest);
    return true;
}

// The exercise of the kind, drawn again until it fits the difficulty and is not one already
// on the sheet.  Every range holds many that fit: the bound on tries is never met.
Item draw(Exercise kind, const Level& level, Generator& g, std::set<std::string>& asked) {
    for (int tries = 0; tries < 100000; ++tries) {
        // A fresh item for each try: draw_fraction appends to working, and a repeated question
        // would otherwise leave its divisions in the next one.
        Item item;
        bool fits = false;
        switch (kind) {
        case Exercise::period:
            fits = draw_period(g, level, item);
            break;
        case Exercise::pell:
            fits = draw_pell(g, level, item);
            break;
        case Exercise::fraction:
            fits = draw_fraction(g, level, item);
            break;
        case Exercise::approx:
            fits = draw_approx(g, level, item);
            break;
        case Exercise::equation:
            fits = draw_equation(g, level, item);
            break;
        }
        // The question's plain text is the key for repeats. It is recorded only when the draw
        // fits, and a failed insert means that it is already on the sheet, so the loop tries
        // again.
        if (fits && asked.insert(item.question).second) return item;
    }
    // Reached when a range runs dry. Easy pell has 98 radicands from 2 to 99, of which 8 are
    // squares, so a sheet of 100 pell exercises cannot be filled. Nothing has been printed yet, as
    // the run draws all items before it writes.
    throw UsageError{"no more exercises of this kind fit: ask for fewer"};
}

// The values stay text until the callback parses them, so the defaults pass through the same
// checks as typed values and an error can quote what was typed.
struct WorksheetArguments {
    std::string exercises = "period,pell,fraction,approx,equation";
    std::string difficulty = "easy";
    std::string count = "5";
    std::string seed = "1";
    bool latex = false;
    Shared shared; // --json
};

// Keeps the order and any repeats: pell,pell,period makes two exercises in three pell. An empty
// name, as after a trailing comma, matches nothing and throws. The list returned is therefore
// never empty, which the i % kinds.size() of the run and of print_json needs.
std::vector<Exercise> parse_exercises(const std::string& text) {
    std::vector<Exercise> kinds;
    std::size_t begin = 0;
    for (;;) {
        // find gives npos after the last comma, and min turns that into the end of the text. For
        // pell,approx the first end is 4 and begin becomes 5; the second end is 11, the size, and
        // the loop returns.
        const std::size_t end = std::min(text.find(',', begin), text.size());
        const std::string_view name = std::string_view(text).substr(begin, end - begin);
        std::size_t i = 0;
        while (i < exercise_names.size() && exercise_names[i] != name)
            ++i;
        if (i == exercise_names.size())
            throw UsageError{"--exercises takes period, pell, fraction, approx and equation, "
                             "separated by commas: " +
                             quoted_argument(text)};
        kinds.push_back(static_cast<Exercise>(i));
        if (end == text.size()) return kinds;
        begin = end + 1;
    }
}

// Returns a reference into levels, which lives as long as the program, so the run may keep it
// after the callback has returned. The name must match exactly, case included.
const Level& parse_level(const std::string& text) {
    for (const Level& level : levels)
        if (level.name == text) return level;
    throw UsageError{"--difficulty must be one of easy, medium, hard: " + quoted_argument(text)};
}

void print_text(Output& out, const std::vector<Item>& items, const Level& level,
                const std::string& seed) {
    put(out, "Continued fractions: a worksheet (" + std::string(level.name) + ", seed " + seed +
                 ")\n\n");
    // Questions and answers are numbered from the same index in two passes, so answer 3 belongs to
    // question 3.
    for (std::size_t i = 0; i < items.size(); ++i)
        put(out, std::to_string(i + 1) + ". " + items[i].question + "\n");
    put(out, "\nAnswers\n\n");
    for (std::size_t i = 0; i < items.size(); ++i) {
        put(out, std::to_string(i + 1) + ". " + items[i].answer + "\n");
        for (const std::string& line : items[i].working)
            put(out, "   " + line + "\n");
    }
}

// A whole document for pdflatex, on the packages of every TeX installation: the sheet, then
// the answer key on a page of its own.
void print_latex(Output& out, const std::vector<Item>& items, const Level& level,
                 const std::string& seed) {
    put(out, "\\documentclass[11pt]{article}\n"
             "\\usepackage{amsmath}\n"
             "\\pagestyle{empty}\n"
             "\\begin{document}\n"
             "\\section*{Continued fractions}\n");
    put(out, "\\noindent A worksheet (" + std::string(level.name) + ", seed " + seed +
                 ").\n\\begin{enumerate}\n");
    for (const Item& item : items)
        put(out, "\\item " + item.question_latex + "\n");
    put(out, "\\end{enumerate}\n\\newpage\n\\section*{Answers}\n\\begin{enumerate}\n");
    // The second enumerate numbers from 1 again, and the items come in the same order, which keeps
    // the key's numbers in step with the sheet's.
    for (const Item& item : items) {
        put(out, "\\item " + item.answer_latex + "\n");
        // Kinds without working get no align* block, rather than an empty one.
        if (item.working_latex.empty()) continue;
        put(out, "\\begin{align*}\n");
        // The row break goes between the divisions and not after the last, where it would add an
        // empty row.
        for (std::size_t i = 0; i < item.working_latex.size(); ++i)
            put(out,
                item.working_latex[i] + (i + 1 < item.working_latex.size() ? " \\\\\n" : "\n"));
        put(out, "\\end{align*}\n");
    }
    put(out, "\\end{enumerate}\n\\end{document}\n");
}

void put_json_lines(Output& out, const std::vector<std::string>& lines) {
    put(out, '[');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) put(out, ',');
        put_json_string(out, lines[i]);
    }
    put(out, ']');
}

// One object: the sheet's difficulty and seed, and each exercise with its kind, its question,
// its answer and working, as text and as LaTeX, so that a page sets the sheet and its key from
// the engine's own answers.
void print_json(Output& out, const std::vector<Item>& items, const std::vector<Exercise>& kinds,
                const Level& level, std::uint64_t seed) {
    put(out, "{\"difficulty\":");
    put_json_string(out, level.name);
    put(out, ",\"seed\":");
    put_json_integer(out, seed);
    put(out, ",\"exercises\":[");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (i > 0) put(out, ',');
        put(out, "{\"kind\":");
        // An item does not carry its kind, so it is worked out again by the rule the run drew it
        // with. The two must change together, or exercises get the wrong label.
        put_json_string(out, exercise_names[static_cast<std::size_t>(kinds[i % kinds.size()])]);
        put(out, ",\"question\":");
        put_json_string(out, item.question);
        put(out, ",\"answer\":");
        put_json_string(out, item.answer);
        put(out, ",\"working\":");
        put_json_lines(out, item.working);
        put(out, ",\"question_latex\":");
        put_json_string(out, item.question_latex);
        put(out, ",\"answer_latex\":");
        put_json_string(out, item.answer_latex);
        put(out, ",\"working_latex\":");
        put_json_lines(out, item.working_latex);
        put(out, '}');
    }
    put(out, "]}\n");
}

} // namespace

void add_worksheet(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand(
        "worksheet", "exercises for a class and their answer key, as text or LaTeX");
    // Shared because the options write into it and the callback reads it after this function has
    // returned; the callback's copy of the pointer keeps it alive.
    auto args = std::make_shared<WorksheetArguments>();
    sub->add_option("--exercises", args->exercises,
                    "the kinds, in turn: period (of sqrt N), pell (x^2 - N y^2 = 1), fraction "
                    "(its expansion), approx (nearest sqrt N below a denominator), equation "
                    "(x^2 - N y^2 = k); default all")
        ->type_name("LIST");
    sub->add_option("--difficulty", args->difficulty,
                    "easy (default), medium or hard: longer periods, larger solutions, more terms")
        ->type_name("D");
    sub->add_option("--count", args->count, "the number of exercises (default 5, at most 100)")
        ->type_name("N");
    sub->add_option("--seed", args->seed,
                    "the sheet's seed, 0 to 2^64 - 1 (default 1): the same seed, the same sheet")
        ->type_name("S");
    sub->add_flag("--latex", args->latex, "a LaTeX document instead of text");
    add_json_option(*sub, args->shared);
    refuse_kind_option(*sub);
    // Every option is checked here, while the drawing waits for invocation.run. Bad input is thus
    // refused before any exercise is worked out.
    sub->callback([args, &invocation] {
        const std::vector<Exercise> kinds = parse_exercises(args->exercises);
        const Level& level = parse_level(args->difficulty);
        const std::uint64_t count = parse_count(args->count, "--count");
        if (count > 100)
            throw UsageError{"--count must be at most 100: " + quoted_argument(args->count)};
        const Integer seed = parse_natural(args->seed);
        // get_ui returns an unsigned long, so the size test refuses the seed where that type is
        // narrower than 64 bits instead of cutting it short.
        if (!seed.fits_ulong_p() || sizeof(unsigned long) < 8)
            throw UsageError{"--seed must be below 2^64: " + quoted_argument(args->seed)};
        const std::string seed_text = seed.get_str();
        const bool latex = args->latex;
        const bool json = args->shared.json;
        if (latex && json) throw UsageError{"--latex and --json: give one of them"};
        invocation.run = [kinds, &level, count, seed = seed.get_ui(), seed_text, latex,
                          json](Output& out) {
            // The generator starts afresh from the seed on each run, and items are drawn strictly
            // one after another. A larger count therefore keeps the earlier exercises: with the
            // other options equal, --count 10 begins with the five of --count 5.
            Generator g{seed};
            std::set<std::string> asked;
            std::vector<Item> items;
            for (std::uint64_t i = 0; i < count; ++i)
                items.push_back(draw(kinds[i % kinds.size()], level, g, asked));
            if (json)
                print_json(out, items, kinds, level, seed);
            else if (latex)
                print_latex(out, items, level, seed_text);
            else
                print_text(out, items, level, seed_text);
        };
    });
}

} // namespace contfrac
