// contfrac triangular J: the first J square triangular numbers n (n + 1) / 2 = c^2, as
// square_triangular prints them (" n = 8   c = 6").  With x = 2n + 1 and y = c they are the
// solutions of x^2 - 8 y^2 = 1, each the one before times the unit 3 + sqrt 8.

#include <memory>
#include <string>

#include "command/arguments.hpp"
#include "command/command.hpp"
#include "engine/pell/pell.hpp"

namespace contfrac {
namespace {

void print_triangular(Output& out, std::uint64_t count, bool json) {
    const Integer eight = 8;
    const PellSolution unit{3, 1};
    PellSolution s = unit;
    for (std::uint64_t line = 1; line <= count && out.error == 0; ++line) {
        if (line > 1) s = next_pell_solution(unit, s, eight);
        const Integer n = (s.x - 1) / 2; // x is odd: x^2 = 8 y^2 + 1
        put(out, json ? "{\"n\":" : " n = ");
        json ? put_json_integer(out, n) : put_integer(out, n);
        put(out, json ? ",\"c\":" : "   c = ");
        json ? put_json_integer(out, s.y) : put_integer(out, s.y);
        put(out, json ? "}\n" : "\n");
        flush_if_full(out);
    }
}

struct TriangularArguments {
    std::string count;
    Shared shared;
};

} // namespace

void add_triangular(CLI::App& app, Invocation& invocation) {
    CLI::App* sub = app.add_subcommand("triangular", "the first J square triangular numbers");
    auto args = std::make_shared<TriangularArguments>();
    sub->add_option("J", args->count, "how many")->required();
    add_json_option(*sub, args->shared);
    refuse_kind_option(*sub);
    sub->callback([args, &invocation] {
        const std::uint64_t count = parse_count(args->count, "J");
        const bool json = args->shared.json;
        invocation.run = [count, json](Output& out) { print_triangular(out, count, json); };
    });
}

} // namespace contfrac
