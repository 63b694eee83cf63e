// contfrac diophantine EQUATION: every integer solution of a x^2 + b xy + c y^2 + d x + e y + f
// = 0, the case named by the discriminant, then the finite list, the polynomial families or,
// for a hyperbola, each family's smallest member and its recurrence; --steps the working,
// --within B the solutions in a box, --json all of it as data.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "engine/diophantine/diophantine.hpp"

namespace contfrac {
namespace {

// The operands and options as typed. CLI11 fills the fields by reference during the parse, after
// add_diophantine has returned, which is why the struct is held through a shared pointer.
struct DiophantineArguments {
    std::vector<std::string> operands;
    bool coefficients = false;
    std::string solutions;
    // Tells an absent option from a typed one through given(); the text alone could not separate
    // absence from an empty value.
    const CLI::Option* solutions_option = nullptr;
    std::string within;
    const CLI::Option* within_option = nullptr;
    bool steps = false;
    Shared shared;
};

// The checked form of DiophantineArguments, filled by the callback and read by the run and both
// printers.
struct DiophantineRequest {
    QuadraticEquation equation;
    bool json = false;
    bool steps = false;
    bool listed = false;     // --solutions: the members t = -count .. count of each family
    std::uint64_t count = 0; // 0 without --solutions: each family's first member alone
    bool bounded = false;    // --within
    // Meaningful when bounded is true. Zero is a legal bound, so the value cannot itself show
    // whether --within was given.
    Integer bound;
};

// The labels of the text output; the JSON takes its own from case_name.
const char* case_label(ConicCase c) {
    switch (c) {
    case ConicCase::elliptic:
        return "cas elliptique";
    case ConicCase::parabolic:
        return "cas parabolique";
    case ConicCase::hyperbolic:
        return "cas hyperbolique";
    case ConicCase::degenerate:
        // The bytes are UTF-8 written as escapes. A hex escape swallows every hex digit after it,
        // so a letter from a to f directly behind one would need the literal split there.
        return "cas d\xC3\xA9g\xC3\xA9n\xC3\xA9r\xC3\xA9";
    }
    // Reached for a value outside the enumerators above.
    return "";
}

void put_point(Output& out, const Point& p) {
    put(out, '(');
    put_integer(out, p.x);
    put(out, ", ");
    put_integer(out, p.y);
    put(out, ')');
}

void put_json_point(Output& out, const Point& p) {
    put(out, '[');
    put_json_integer(out, p.x);
    put(out, ',');
    put_json_integer(out, p.y);
    put(out, ']');
}

void put_json_points(Output& out, const std::vector<Point>& points) {
    put(out, '[');
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) put(out, ',');
        put_json_point(out, points[i]);
        // Called after each point rather than once after the list, whose length has no limit here.
        flush_or_stop(out);
    }
    put(out, ']');
}

void put_json_map(Output& out, const AffineMap& m) {
    // The two arrays run in parallel, so a change of order in one must be made in the other.
    // Pointers spare a copy of integers that may be large.
    const Integer* values[6] = {&m.p, &m.q, &m.k, &m.r, &m.s, &m.l};
    const char* names[6] = {"p", "q", "k", "r", "s", "l"};
    for (std::size_t i = 0; i < 6; ++i) {
        put(out, i == 0 ? "{\"" : ",\"");
        put(out, names[i]);
        put(out, "\":");
        put_json_integer(out, *values[i]);
    }
    put(out, '}');
}

// The index is the power of t, constant first: 2t^2 + 1 is written [1,0,2].
void put_json_coefficients(Output& out, const std::array<Integer, 3>& c) {
    put(out, '[');
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) put(out, ',');
        put_json_integer(out, c[i]);
    }
    put(out, ']');
}

// "3 solutions", "1 famille": the count and its noun agreeing.
std::string counted(std::size_t n, const char* noun) {
    // French keeps the singular for zero as well as one, so an empty box reads "0 solution".
    return std::to_string(n) + " " + noun + (n > 1 ? "s" : "");
}

// "x = 2t^2 + 1, y = t" as the engine writes it, here from the coefficients.
std::string polynomial(const std::array<Integer, 3>& c) {
    std::string out;
    const char* names[3] = {"", "t", "t^2"};
    // Goes from t^2 down to the constant. The test happens before the decrement, so the unsigned k
    // runs 2, 1, 0 and stops without wrapping into an index.
    for (std::size_t k = 3; k-- > 0;) {
        if (c[k] == 0) continue;
        // The first term written takes a bare "-" or nothing, later ones a spaced sign: {1, 0, -2}
        // gives "-2t^2 + 1".
        out += out.empty() ? (c[k] < 0 ? "-" : "") : (c[k] < 0 ? " - " : " + ");
        const Integer m = abs(c[k]);
        // A coefficient of 1 is left out before t or t^2 but kept for the constant: {-1, 1, 0}
        // gives "t - 1".
        if (m != 1 || k == 0) out += m.get_str();
        out += names[k];
    }
    // Zero terms are skipped, so three zero coefficients leave nothing and the polynomial is
    // written as 0.
    return out.empty() ? "0" : out;
}

// Writes the answer for reading. within holds the points of the box and is empty unless r.bounded,
// so the flag and not the list decides whether that section appears.
void print_text(Output& out, const DiophantineAnswer& a, const DiophantineRequest& r,
                const std::vector<Point>& within) {
    // The working takes the place of the equation line, with a blank line to set it off from the
    // result.
    if (r.steps) {
        for (const std::string& line : a.steps) {
            put(out, line);
            put(out, '\n');
        }
        put(out, '\n');
    } else {
        put(out, equation_text(a.equation));
        put(out, '\n');
    }
    put(out, case_label(a.conic));
    put(out, " : D = b^2 - 4ac = ");
    put_integer(out, a.discriminant);
    put(out, '\n');
    if (!a.factored.empty()) put(out, "forme : " + a.factored + "\n");
    // An answer can hold solutions in four forms, and "pas de solution" is right when all four are
    // absent. A new form must be added to this test too.
    const bool none =
        !a.every_pair && a.points.empty() && a.families.empty() && a.recurrences.empty();
    if (a.every_pair) put(out, "toute paire (x, y) est solution\n");
    if (none) put(out, "pas de solution\n");
    if (!a.points.empty()) {
        put(out, counted(a.points.size(), "solution") + "\n");
        for (const Point& p : a.points) {
            put_point(out, p);
            put(out, '\n');
            flush_or_stop(out);
        }
    }
    if (!a.families.empty()) {
        // With a crossing, one point belongs to both families, so the words promising each
        // solution once are left out.
        put(out, counted(a.families.size(), "famille") + ", t entier" +
                     (a.crossing ? "" : ", chaque solution une fois") + "\n");
        for (const PolynomialFamily& f : a.families) {
            put(out, "x = " + polynomial(f.x) + ", y = " + polynomial(f.y) + "\n");
            if (!r.listed) continue;
            const std::vector<Point> members = members_around(f, r.count);
            // Made signed before the negation, since minus an unsigned 2 would wrap to a huge
            // number. With count 2 the labels start at -2 and i = 0 .. 4 gives -2 .. 2.
            const auto first = -static_cast<std::int64_t>(r.count);
            for (std::size_t i = 0; i < members.size(); ++i) {
                put(out, "  t = " + std::to_string(first + static_cast<std::int64_t>(i)) + " : ");
                put_point(out, members[i]);
                put(out, '\n');
                flush_or_stop(out);
            }
        }
    }
    // The maps are read from the front family, which needs this list not to be empty.
    if (!a.recurrences.empty()) {
        // One map for every family: the power of the unit that keeps them all integral.
        put(out, counted(a.recurrences.size(), "famille") +
                     " T^t(x_0, y_0), t entier, chaque solution une fois, avec\n  T    : " +
                     map_text(a.recurrences.front().forward) +
                     "\n  T^-1 : " + map_text(a.recurrences.front().backward) + "\n");
        for (const RecurrenceFamily& f : a.recurrences) {
            put(out, "(x_0, y_0) = ");
            put_point(out, f.start);
            put(out, '\n');
            // Without --solutions the starting point stands alone for its family.
            if (!r.listed) continue;
            const std::vector<Point> members = members_around(f, r.count);
            const auto first = -static_cast<std::int64_t>(r.count);
            for (std::size_t i = 0; i < members.size(); ++i) {
                put(out, "  t = " + std::to_string(first + static_cast<std::int64_t>(i)) + " : ");
                put_point(out, members[i]);
                put(out, '\n');
                flush_or_stop(out);
            }
        }
    }
    if (a.crossing) {
        put(out, "les deux droites se coupent en ");
        put_point(out, *a.crossing);
        put(out, ", seule solution dans les deux familles\n");
    }
    if (r.bounded) {
        put(out, "\n" + counted(within.size(), "solution") +
                     " avec |x|, |y| <= " + r.bound.get_str() + "\n");
        for (const Point& p : within) {
            put_point(out, p);
            put(out, '\n');
            flush_or_stop(out);
        }
    }
}

// Writes the answer as one object on one line. The keys form, crossing, within and steps appear
// when they apply, and the others are present even if their arrays are empty. An optional key
// brings its own leading comma, so it can be left out without breaking the object.
void print_json(Output& out, const DiophantineAnswer& a, const DiophantineRequest& r,
                const std::vector<Point>& within) {
    const QuadraticEquation& q = a.equation;
    put(out, "{\"equation\":");
    put_json_string(out, equation_text(q));
    put(out, ",\"coefficients\":[");
    // The same order as the operands of --coefficients, so the array can be typed back as they
    // are.
    const Integer* c[6] = {&q.a, &q.b, &q.c, &q.d, &q.e, &q.f};
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0) put(out, ',');
        put_json_integer(out, *c[i]);
    }
    put(out, "],\"case\":");
    put_json_string(out, case_name(a.conic));
    put(out, ",\"discriminant\":");
    put_json_integer(out, a.discriminant);
    if (!a.factored.empty()) {
        put(out, ",\"form\":");
        put_json_string(out, a.factored);
    }
    put(out, a.every_pair ? ",\"every_pair\":true" : ",\"every_pair\":false");
    put(out, ",\"points\":");
    put_json_points(out, a.points);
    if (a.crossing) {
        put(out, ",\"crossing\":");
        put_json_point(out, *a.crossing);
    }
    // Without --within: the finite list, then the members listed of each family.
    std::vector<Point> listed = a.points;
    // As the families are written, their members are also gathered in listed, which serves the
    // solutions key further down; that key therefore has to come after both loops.
    put(out, ",\"families\":[");
    for (std::size_t i = 0; i < a.families.size(); ++i) {
        const PolynomialFamily& f = a.families[i];
        put(out, i > 0 ? ",{\"x\":" : "{\"x\":");
        put_json_coefficients(out, f.x);
        put(out, ",\"y\":");
        put_json_coefficients(out, f.y);
        // Asked for even without --solutions: count is then 0 and the range -0 .. 0 leaves one
        // member, where the text output lists none.
        const std::vector<Point> members = members_around(f, r.count);
        listed.insert(listed.end(), members.begin(), members.end());
        put(out, ",\"members\":");
        put_json_points(out, members);
        put(out, '}');
    }
    put(out, "],\"recurrences\":[");
    for (std::size_t i = 0; i < a.recurrences.size(); ++i) {
        const RecurrenceFamily& f = a.recurrences[i];
        put(out, i > 0 ? ",{\"start\":" : "{\"start\":");
        put_json_point(out, f.start);
        put(out, ",\"forward\":");
        put_json_map(out, f.forward);
        put(out, ",\"backward\":");
        put_json_map(out, f.backward);
        put(out, ",\"class\":");
        put_json_integer(out, static_cast<std::uint64_t>(f.pell_class));
        // The sign is written as a literal together with the key that follows; a value that is not
        // positive comes out as -1.
        put(out, f.sign > 0 ? ",\"sign\":1,\"power\":" : ",\"sign\":-1,\"power\":");
        put_json_integer(out, Integer(std::to_string(f.power)));
        put(out, ",\"reduced\":");
        put_json_map(out, f.reduced);
        put(out, ",\"radicand\":");
        put_json_integer(out, f.radicand);
        const std::vector<Point> members = members_around(f, r.count);
        listed.insert(listed.end(), members.begin(), members.end());
        put(out, ",\"members\":");
        put_json_points(out, members);
        put(out, '}');
    }
    put(out, "],\"solutions\":");
    // The box replaces the gathered list when --within is given. With --solutions as well, the
    // members still show under their families, but this key holds the points of the box.
    put_json_points(out, r.bounded ? within : listed);
    if (r.bounded) {
        put(out, ",\"within\":");
        put_json_integer(out, r.bound);
    }
    if (r.steps) {
        put(out, ",\"steps\":[");
        for (std::size_t i = 0; i < a.steps.size(); ++i) {
            if (i > 0) put(out, ',');
            put_json_string(out, a.steps[i]);
        }
        put(out, ']');
    }
    put(out, "}\n");
}

// Reads either form of the operands into one QuadraticEquation. What cannot be read ends as a
// UsageError, which run_contfrac turns into status 2.
QuadraticEquation read_equation(const DiophantineArguments& args) {
    if (args.coefficients) {
        // CLI11 accepts from one to six operands for both forms, so the exact number is checked
        // here.
        if (args.operands.size() != 6)
            throw UsageError{"--coefficients takes six integers A B C D E F, of a x^2 + b xy + "
                             "c y^2 + d x + e y + f = 0: " +
                             std::to_string(args.operands.size()) + " given"};
        Integer c[6];
        for (std::size_t i = 0; i < 6; ++i) {
            const std::string& text = args.operands[i];
            // Text made of number characters but with a point, slash or exponent, such as "1.5",
            // "1/2" or "2e3", is a number of the wrong sort and gets its own message. Anything
            // else, "1.5x" included, is left to parse_signed.
            if (text.find_first_of("./eE") != std::string::npos &&
                text.find_first_not_of("0123456789-+./eE") == std::string::npos)
                throw UsageError{"the coefficients must be integers: " + quoted_argument(text)};
            c[i] = parse_signed(text);
        }
        return {c[0], c[1], c[2], c[3], c[4], c[5]};
    }
    // An equation typed without quotes is split by the shell: x^2 + y^2 = 5 arrives as five
    // operands, hence the mention of quotes.
    if (args.operands.size() != 1)
        throw UsageError{"one equation, in quotes: 'x^2 + 3xy - y^2 + 2x = 7' (or "
                         "--coefficients A B C D E F)"};
    // EquationError is turned into UsageError here because run_contfrac has no handler for it.
    try {
        return parse_equation(args.operands.front());
    } catch (const EquationError& e) {
        throw UsageError{"not a quadratic equation in x and y: " +
                         quoted_argument(args.operands.front()) + ": " + e.message};
    }
}

} // namespace

// Registers the subcommand; nothing is solved here. The parse calls the callback, which checks the
// arguments, and run_contfrac then calls the run it has stored. Both lambdas refer to invocation,
// so the caller's object must outlive them.
void add_diophantine(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand(
        "diophantine", "every integer solution of a x^2 + b xy + c y^2 + d x + e y + f = 0");
    auto args = std::make_shared<DiophantineArguments>();
    sub->add_option("EQUATION", args->operands,
                    "the equation in x and y, both sides: 'x^2 + 3xy - y^2 + 2x = 7' (a leading "
                    "'-' after --); with --coefficients the six integers A B C D E F")
        ->required()
        ->expected(1, 6);
    sub->add_flag("--coefficients", args->coefficients,
                  "the operands are a, b, c, d, e, f of a x^2 + b xy + c y^2 + d x + e y + f = 0");
    // The returned pointer is kept in args so that the callback can ask given() about it.
    args->solutions_option =
        sub->add_option("--solutions", args->solutions,
                        "the members t = -J .. J of every family (of a hyperbola: both "
                        "directions from its smallest member)")
            ->type_name("J");
    args->within_option = sub->add_option("--within", args->within,
                                          "every solution with |x| <= B and |y| <= B, by "
                                          "max(|x|, |y|), then x, then y")
                              ->type_name("B");
    sub->add_flag("--steps", args->steps,
                  "the working: the discriminant, the reduction to X^2 - D Y^2 = N, the "
                  "congruences, the classes and how each family maps back");
    add_json_option(*sub, args->shared);
    refuse_kind_option(*sub);
    sub->callback([args, &invocation] {
        // Shared with the run lambda, which is called after this callback has returned and so
        // cannot refer to a local.
        auto request = std::make_shared<DiophantineRequest>();
        // The equation is read before the options, so when both are wrong the message is about the
        // equation.
        request->equation = read_equation(*args);
        request->json = args->shared.json;
        request->steps = args->steps;
        request->listed = given(args->solutions_option);
        // parse_count refuses 0, so a listed request has a count of at least 1 and 0 is left to
        // mean that the option is absent.
        if (request->listed) request->count = parse_count(args->solutions, "--solutions");
        request->bounded = given(args->within_option);
        // Unlike --solutions this accepts 0, which leaves just the origin to test, and it has no
        // upper limit on its size.
        if (request->bounded) request->bound = parse_natural(args->within);
        invocation.run = [request, &invocation](Output& out) {
            try {
                const DiophantineAnswer a = solve_diophantine(request->equation, request->steps);
                std::vector<Point> within;
                // Taken from the answer already solved, and before either printer starts, so a
                // failure in solving or in the box leaves no half-written answer.
                if (request->bounded) within = solutions_within(a, request->bound);
                if (request->json)
                    print_json(out, a, *request, within);
                else
                    print_text(out, a, *request, within);
            } catch (const OutOfReach& e) {
                // Recorded instead of thrown on: run_contfrac then flushes as after a normal run,
                // prints the failure line to stderr and returns this status.
                invocation.status = 1;
                invocation.failure = "diophantine: out of reach: " + e.what;
            }
        };
    });
}

} // namespace contfrac
