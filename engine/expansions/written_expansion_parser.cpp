// Written continued fractions by recursive descent over the characters, the first fault
// ending the parse:
//
//   text      = [ "[" ] items [ "]" ]            the brackets go in pairs
//   items     = item { separator item }
//   separator = spaces and at most one "," (or ";" after the first term)
//   item      = integer | "(" integer { separator integer } ")"    the period, last

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "engine/expansions/written_expansion.hpp"

namespace contfrac {
namespace {

struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    Kind kind = Kind::regular;
    std::vector<std::size_t> columns; // where each term starts, for the kind's faults
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string column(std::size_t offset) {
    return "column " + std::to_string(offset + 1);
}

// A byte as an error message shows it: itself when printable, else as \xNN.
std::string shown_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return "'" + std::string(1, c) + "'";
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "\\x%02x", u);
    return hex.data();
}

[[noreturn]] void fail(const std::string& message) {
    throw WrittenExpansionError{message};
}

bool at_end(const Cursor& c) {
    return c.at == c.text.size();
}

char peek(const Cursor& c) {
    return at_end(c) ? '\0' : c.text[c.at];
}

std::string found(const Cursor& c) {
    return at_end(c) ? "end of input" : shown_byte(c.text[c.at]);
}

void skip_spaces(Cursor& c) {
    while (!at_end(c) && is_space(c.text[c.at]))
        ++c.at;
}

bool ends_token(char c) {
    return c == '\0' || is_space(c) || c == ',' || c == ';' || c == '(' || c == ')' || c == '[' ||
           c == ']';
}

// An integer: an optional sign and decimal digits, ending where a separator or a bracket
// starts.  positive: the term comes after the first, so a regular one must be >= 1.
Integer parse_term(Cursor& c, bool positive) {
    const std::size_t start = c.at;
    c.columns.push_back(start);
    if (ends_token(peek(c))) fail("a term expected at " + column(c.at) + ", found " + found(c));
    if (peek(c) == '-' || peek(c) == '+') ++c.at;
    const std::size_t digits = c.at;
    while (is_digit(peek(c)))
        ++c.at;
    if (c.at == digits || !ends_token(peek(c))) {
        while (!ends_token(peek(c)))
            ++c.at;
        fail("not an integer at " + column(start) + ": '" +
             std::string(c.text.substr(start, c.at - start)) + "'");
    }
    const std::string_view written = c.text.substr(start, c.at - start);
    Integer term(std::string(written.front() == '+' ? written.substr(1) : written), 10);
    if (positive && term <= 0 && c.kind == Kind::regular)
        fail("a term after the first must be positive, found '" + std::string(written) + "' at " +
             column(start));
    return term;
}

// Spaces with at most one comma among them, or a semicolon when allowed.  True when one was
// there: then a term must follow.
bool skip_separator(Cursor& c, bool semicolon) {
    skip_spaces(c);
    if (peek(c) == ',' || (semicolon && peek(c) == ';')) {
        ++c.at;
        skip_spaces(c);
        return true;
    }
    return false;
}

void parse_items(Cursor& c, WrittenExpansion& out, char close, int depth);

// "(" terms ")": the period, every term >= 1 as it repeats after the first.
void parse_period(Cursor& c, WrittenExpansion& out, int depth) {
    const std::size_t open = c.at++;
    if (depth > max_expansion_depth)
        fail("parentheses nested inside the period at " + column(open));
    skip_spaces(c);
    for (;;) {
        if (peek(c) == '(') parse_period(c, out, depth + 1);
        if (peek(c) == ')') break;
        if (at_end(c) || peek(c) == ']')
            fail("')' expected at " + column(c.at) + ", found " + found(c));
        out.period.push_back(parse_term(c, true));
        const bool separated = skip_separator(c, false);
        if (separated && peek(c) == ')') fail("a term expected at " + column(c.at) + ", found ')'");
    }
    if (out.period.empty()) fail("empty period at " + column(open));
    ++c.at;
}

// Terms up to close ('\0': the end of the text), the period last.
void parse_items(Cursor& c, WrittenExpansion& out, char close, int depth) {
    skip_spaces(c);
    for (bool first = true;; first = false) {
        const char next = peek(c);
        if (next == close || (close != '\0' && at_end(c))) {
            if (first) fail("a term expected at " + column(c.at) + ", found " + found(c));
            return;
        }
        if (next == ')' || next == ']' || next == '[')
            fail("unbalanced " + shown_byte(next) + " at " + column(c.at));
        if (!out.period.empty()) fail("terms after the period at " + column(c.at));
        if (next == '(') {
            parse_period(c, out, depth + 1);
        } else {
            out.preperiod.push_back(parse_term(c, !first));
        }
        const bool separated = skip_separator(c, out.preperiod.size() == 1 && out.period.empty());
        if (separated && (peek(c) == close || at_end(c)))
            fail("a term expected at " + column(c.at) + ", found " + found(c));
    }
}

void put_terms(std::string& out, const std::vector<Integer>& terms) {
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) out += ", ";
        out += terms[i].get_str();
    }
}

} // namespace

bool operator==(const WrittenExpansion& x, const WrittenExpansion& y) {
    return x.preperiod == y.preperiod && x.period == y.period && x.kind == y.kind;
}

WrittenExpansion parse_written_expansion(std::string_view text, Kind kind) {
    Cursor c;
    c.text = text;
    c.kind = kind;
    WrittenExpansion out;
    out.kind = kind;
    skip_spaces(c);
    if (peek(c) == '[') {
        ++c.at;
        parse_items(c, out, ']', 0);
        if (peek(c) != ']') fail("']' expected at " + column(c.at) + ", found " + found(c));
        ++c.at;
        skip_spaces(c);
    } else {
        parse_items(c, out, '\0', 0);
    }
    if (!at_end(c)) fail("unexpected " + found(c) + " at " + column(c.at));
    if (kind != Kind::regular)
        if (const std::optional<KindFault> fault = kind_fault(kind, out.preperiod, out.period))
            fail(fault->message + " at " + column(c.columns[fault->index]));
    return out;
}

std::string print_written_expansion(const WrittenExpansion& expansion) {
    std::string out = "[";
    if (!expansion.preperiod.empty()) {
        out += expansion.preperiod.front().get_str();
        if (expansion.preperiod.size() > 1 || !expansion.period.empty()) out += "; ";
        put_terms(out, {expansion.preperiod.begin() + 1, expansion.preperiod.end()});
        if (expansion.preperiod.size() > 1 && !expansion.period.empty()) out += ", ";
    }
    if (!expansion.period.empty()) {
        out += '(';
        put_terms(out, expansion.period);
        out += ')';
    }
    return out + ']';
}

} // namespace contfrac
