/*
 * Writes the terms and convergents of a continued fraction as plain text or JSON, whether the
 * terms are held in memory or streamed off regular ones. The two for_each functions choose the
 * source by whether regular is null, and the writers reach the terms through them. put_period_term
 * stands apart: its caller hands it one term at a time, and the PeriodLine carries the state from
 * call to call.
 */
#include "command/terms.hpp"

namespace contfrac {

void for_each_term(const TermsToWrite& terms, const std::function<void(const Integer& a)>& on) {
    if (terms.regular != nullptr) {
        for_each_kind_term(terms.kind, *terms.regular, terms.limit, on);
        return;
    }
    for (const Integer& a : terms.held)
        on(a);
}

void for_each_convergent(const TermsToWrite& terms,
                         const std::function<void(const Integer& h, const Integer& k)>& on) {
    if (terms.regular == nullptr) {
        if (terms.kind == Kind::regular)
            for_each_convergent(terms.held, on);
        else
            for_each_kind_convergent(terms.kind, terms.held, on);
        return;
    }
    // The terms go in as a function that streams them on demand, so the recurrence needs no held
    // list and limit still applies through for_each_term.
    for_each_kind_convergent(
        terms.kind,
        [&](const std::function<void(const Integer& a)>& term) { for_each_term(terms, term); }, on);
}

void put_terms(Output& out, const TermsToWrite& terms) {
    for_each_term(terms, [&](const Integer& a) {
        put_integer(out, a);
        put(out, ' ');
        flush_or_stop(out);
    });
}

void put_json_terms(Output& out, const TermsToWrite& terms, bool only_terms,
                    const Progress& shown) {
    put(out, "\"terms\":[");
    bool first = true;
    for_each_term(terms, [&](const Integer& a) {
        if (!first) put(out, ',');
        first = false;
        put_json_integer(out, a);
        flush_or_stop(out);
    });
    put(out, ']');
    if (only_terms) return;
    put(out, ",\"convergents\":[");
    // A second pass: streamed terms are produced again here for the convergents.
    put_convergents(out, terms, [&](Output& o, std::size_t i, const Integer& h, const Integer& k) {
        put(o, i > 0 ? ",[" : "[");
        put_json_integer(o, h);
        put(o, ',');
        put_json_integer(o, k);
        put(o, ']');
        if (shown && (i + 1) % 1024 == 0) shown(i + 1);
    });
    put(out, ']');
}

void put_json_kind(Output& out, Kind kind) {
    if (kind == Kind::regular) return;
    put(out, ",\"kind\":\"");
    put(out, kind_name(kind));
    put(out, '"');
}

void put_period_term(PeriodLine& line, const Integer& a, bool periodic) {
    // Opens the period once, at its first term, and resets first so that no comma follows the
    // bracket: 2 then periodic 1, 4 gives 2],"period":[1,4 with the JSON opening.
    if (periodic && !line.in_period) {
        put(line.out, line.json ? line.period_opening : "( ");
        line.in_period = true;
        line.first = true;
    }
    if (line.json) {
        if (!line.first) put(line.out, ',');
        put_json_integer(line.out, a);
    } else {
        put_integer(line.out, a);
        put(line.out, periodic ? " " : ", ");
    }
    line.first = false;
    flush_or_stop(line.out);
}

} // namespace contfrac
