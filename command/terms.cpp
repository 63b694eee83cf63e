#include "command/terms.hpp"

namespace contfrac {

void put_terms(Output& out, std::span<const Integer> terms) {
    for (const Integer& a : terms) {
        put_integer(out, a);
        put(out, ' ');
        flush_or_stop(out);
    }
}

void put_json_kind(Output& out, Kind kind) {
    if (kind == Kind::regular) return;
    put(out, ",\"kind\":\"");
    put(out, kind_name(kind));
    put(out, '"');
}

std::uint64_t put_kind_terms(Output& out, Kind kind, const RegularTerms& regular,
                             std::uint64_t limit) {
    return for_each_kind_term(kind, regular, limit, [&](const Integer& a) {
        put_integer(out, a);
        put(out, ' ');
        flush_or_stop(out);
    });
}

void put_json_kind_terms(Output& out, Kind kind, const RegularTerms& regular, std::uint64_t limit,
                         bool only_terms, const Progress& shown) {
    put(out, "\"terms\":[");
    bool first = true;
    for_each_kind_term(kind, regular, limit, [&](const Integer& a) {
        if (!first) put(out, ',');
        first = false;
        put_json_integer(out, a);
        flush_or_stop(out);
    });
    put(out, ']');
    if (only_terms) return;
    put(out, ",\"convergents\":[");
    put_kind_convergents(out, kind, regular, limit,
                         [&](Output& o, std::size_t i, const Integer& h, const Integer& k) {
                             put(o, i > 0 ? ",[" : "[");
                             put_json_integer(o, h);
                             put(o, ',');
                             put_json_integer(o, k);
                             put(o, ']');
                             if (shown && (i + 1) % 1024 == 0) shown(i + 1);
                         });
    put(out, ']');
}

void put_json_terms(Output& out, std::span<const Integer> terms, bool only_terms,
                    const Progress& shown, Kind kind) {
    put(out, "\"terms\":[");
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) put(out, ',');
        put_json_integer(out, terms[i]);
        flush_or_stop(out);
    }
    put(out, ']');
    if (only_terms) return;
    put(out, ",\"convergents\":[");
    put_convergents(
        out, terms,
        [&](Output& o, std::size_t i, const Integer& h, const Integer& k) {
            put(o, i > 0 ? ",[" : "[");
            put_json_integer(o, h);
            put(o, ',');
            put_json_integer(o, k);
            put(o, ']');
            if (shown && (i + 1) % 1024 == 0) shown(i + 1);
        },
        kind);
    put(out, ']');
}

} // namespace contfrac
