#include "command/pell_equation.hpp"

#include "engine/pell/pell_equation.hpp"
#include "engine/pell/quadratic.hpp"

namespace contfrac {
namespace {

void print_json(Output& out, const Integer& n, const PellEquationAnswer& a,
                const EquationRequest& r) {
    put(out, "{\"n\":");
    put_json_integer(out, n);
    put(out, ",\"k\":");
    put_json_integer(out, r.plan.k);
    put(out, ",\"fundamental\":[");
    for (std::size_t i = 0; i < a.fundamental.size(); ++i) {
        if (i > 0) put(out, ',');
        put_json_solution(out, a.fundamental[i]);
    }
    put(out, "],\"solutions\":[");
    bool first = true;
    for_each_positive_solution(a, n, r.count, [&](const PellSolution& s) {
        if (!first) put(out, ',');
        first = false;
        put_json_solution(out, s);
        flush_if_full(out);
    });
    put(out, "]}\n");
}

void print_line(Output& out, const Integer& n, const PellEquationAnswer& a) {
    put(out, "  rac ");
    put_padded(out, n, 2);
    put(out, " :  ");
    if (a.fundamental.empty()) put(out, "pas de solution");
    for (std::size_t i = 0; i < a.fundamental.size(); ++i) {
        put(out, i == 0 ? "  " : "   ");
        put_pair(out, a.fundamental[i]);
    }
    put(out, '\n');
}

void print_listed(Output& out, const Integer& n, const PellEquationAnswer& a,
                  const EquationRequest& r) {
    put(out, "rac ");
    put_padded(out, n, 2);
    put(out, " :   T=");
    put_word(out, for_each_period_term(n, [](const auto&) {}).period);
    put(out, '\n');
    const std::string equation = "x^2 - " + n.get_str() + " * y^2 = " + r.plan.k.get_str();
    if (a.fundamental.empty()) {
        put(out, "\npas de solution de " + equation + "\n");
        return;
    }
    put(out, "\n" + first_solutions(r.count) + " de " + equation + "\n");
    for_each_positive_solution(a, n, r.count, [&](const PellSolution& s) {
        put_pair(out, s);
        put(out, '\n');
        flush_if_full(out);
    });
}

} // namespace

void print_pell_equation(Output& out, const Integer& n, const EquationRequest& r) {
    if (mpz_perfect_square_p(n.get_mpz_t()) != 0) return;
    PellEquationAnswer a;
    try {
        a = solve_pell_equation(n, r.plan);
    } catch (const TooManyRoots&) {
        put(out, "  rac ");
        put_integer(out, n);
        put(out, " :  hors de port\xC3\xA9"
                 "e (trop de racines de N modulo K)\n");
        return;
    }
    if (r.json)
        print_json(out, n, a, r);
    else if (r.listed)
        print_listed(out, n, a, r);
    else
        print_line(out, n, a);
}

} // namespace contfrac
