/*
 * Answers x^2 - N y^2 = K for one radicand N and each K of the request, in order. Each K is solved
 * in full before any of its text is written, then goes to one of three layouts: JSON, a listing,
 * or a single line. The single line shows only the fundamental solutions, the listing shows
 * positive solutions up to the requested count, and JSON holds both. A K whose solving gives up
 * gets a line saying so, and the rest still run.
 */
#include "command/pell_equation.hpp"

#include "engine/pell/pell_equation.hpp"
#include "engine/pell/quadratic.hpp"

namespace contfrac {
namespace {

void print_json(Output& out, const Integer& n, const Integer& k, const PellEquationAnswer& a,
                const EquationRequest& r) {
    put(out, "{\"n\":");
    put_json_integer(out, n);
    put(out, ",\"k\":");
    put_json_integer(out, k);
    put(out, ",\"fundamental\":[");
    for (std::size_t i = 0; i < a.fundamental.size(); ++i) {
        if (i > 0) put(out, ',');
        put_json_solution(out, a.fundamental[i]);
    }
    put(out, "],\"solutions\":[");
    // The callback gets no index, so this flag places the commas.
    bool first = true;
    for_each_positive_solution(a, n, r.count, [&](const PellSolution& s) {
        if (!first) put(out, ',');
        first = false;
        put_json_solution(out, s);
        // Flushing inside the walk keeps a large count from piling up in the buffer.
        flush_if_full(out);
    });
    put(out, "]}\n");
}

// "   K=2" after the radicand when several K are asked: "  rac  7   K=2 :    3   1".
void put_named_k(Output& out, const Integer& k, const EquationRequest& r) {
    if (!r.named) return;
    put(out, "   K=");
    put_integer(out, k);
}

void print_line(Output& out, const Integer& n, const Integer& k, const PellEquationAnswer& a,
                const EquationRequest& r) {
    put(out, "  rac ");
    put_padded(out, n, 2);
    put_named_k(out, k, r);
    put(out, " :  ");
    if (a.fundamental.empty()) put(out, "pas de solution");
    for (std::size_t i = 0; i < a.fundamental.size(); ++i) {
        put(out, i == 0 ? "  " : "   ");
        put_pair(out, a.fundamental[i]);
    }
    put(out, '\n');
}

void print_listed(Output& out, const Integer& n, const Integer& k, const PellEquationAnswer& a,
                  const EquationRequest& r) {
    put(out, "rac ");
    put_padded(out, n, 2);
    put(out, " :   T=");
    // The terms are dropped; the walk is made for its period alone, again for each K.
    put_word(out, for_each_period_term(n, [](const auto&) {}).period);
    put(out, '\n');
    const std::string equation = "x^2 - " + n.get_str() + " * y^2 = " + k.get_str();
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
    // GMP counts 0 and 1 as squares too.
    if (mpz_perfect_square_p(n.get_mpz_t()) != 0) return;
    for (const PellEquationPlan& plan : r.plans) {
        PellEquationAnswer a;
        try {
            a = solve_pell_equation(n, plan);
        } catch (const TooManyRoots&) {
            put(out, "  rac ");
            put_integer(out, n);
            put_named_k(out, plan.k, r);
            // Split because e is a hex digit and would be read into the \xA9 escape.
            put(out, " :  hors de port\xC3\xA9"
                     "e (trop de racines de N modulo K)\n");
            continue;
        }
        // JSON wins when both flags are set.
        if (r.json)
            print_json(out, n, plan.k, a, r);
        else if (r.listed)
            print_listed(out, n, plan.k, a, r);
        else
            print_line(out, n, plan.k, a, r);
    }
}

} // namespace contfrac
