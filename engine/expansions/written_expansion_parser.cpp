// Written continued fractions by recursive descent over the characters, the first fault
// ending the parse:
//
//   text      = [ "[" ] items [ "]" ]            the brackets go in pairs
//   items     = item { separator item }
//   separator = spaces and at most one "," (or ";" after the first term)
//   item      = integer | period | rule                                 period or rule last
//   period    = "(" integer { separator integer } ")"
//   rule      = "(" sum { "," sum } ")" "for" "k" (">=" | "≥") integer
//
// A parenthesis is a rule's when "for" follows its closing one.  A rule's term is a polynomial
// in k, a sum of generalized/rule.hpp read by its reader, with its limits.

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expansions/written_expansion.hpp"

namespace contfrac {
namespace {

struct Cursor {
    std::string_view text;
    std::size_t at = 0;
    Kind kind = Kind::regular;
    std::vector<std::size_t> columns; // where each term starts, for the kind's faults
    bool in_period = false;
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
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
    if (ends_token(peek(c)))
        fail("a term expected at " + text_column(c.text, c.at) + ", found " + found(c));
    if (peek(c) == '-' || peek(c) == '+') ++c.at;
    const std::size_t digits = c.at;
    while (is_digit(peek(c)))
        ++c.at;
    if (c.at == digits || !ends_token(peek(c))) {
        while (!ends_token(peek(c)))
            ++c.at;
        const std::string written(c.text.substr(start, c.at - start));
        // A term in k inside a period that no "for" follows: a rule without its range.
        const bool in_k = c.in_period && written.find('k') != std::string::npos;
        fail("not an integer at " + text_column(c.text, start) + ": '" + written + "'" +
             (in_k ? " (a rule ends with 'for k >= k0')" : ""));
    }
    const std::string_view written = c.text.substr(start, c.at - start);
    Integer term(std::string(written.front() == '+' ? written.substr(1) : written), 10);
    if (positive && term <= 0 && c.kind == Kind::regular)
        fail("a term after the first must be positive, found '" + std::string(written) + "' at " +
             text_column(c.text, start));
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

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::size_t natural_digits(Cursor& c) {
    const std::size_t start = c.at;
    while (is_digit(peek(c)))
        ++c.at;
    return c.at - start;
}

// Whether the parenthesis at c.at closes before "for": a rule, not a period.
bool rule_follows(const Cursor& c) {
    int depth = 0;
    std::size_t at = c.at;
    for (; at < c.text.size(); ++at) {
        if (c.text[at] == '(') ++depth;
        if (c.text[at] == ')' && --depth == 0) break;
    }
    if (at == c.text.size()) return false;
    ++at;
    while (at < c.text.size() && is_space(c.text[at]))
        ++at;
    return c.text.substr(at, 3) == "for" && (at + 3 == c.text.size() || !is_letter(c.text[at + 3]));
}

// The coefficients of p(x + s), by Horner's rule on x + s.
std::vector<Integer> shifted(const std::vector<Integer>& p, const Integer& s) {
    std::vector<Integer> x;
    for (auto c = p.rbegin(); c != p.rend(); ++c) {
        // x (y + s) + c
        x.push_back(0);
        for (std::size_t i = x.size() - 1; i > 0; --i)
            x[i] = x[i - 1] + s * x[i];
        x[0] = s * x[0] + *c;
    }
    return x;
}

bool no_negative(const std::vector<Integer>& p) {
    return std::all_of(p.begin(), p.end(), [](const Integer& c) { return c >= 0; });
}

// The intervals of integers that the search below may split before it gives up.
constexpr unsigned long positive_tries = 1UL << 14;

// The first integer j in [a, b] where q(j) < 0, searched from the left: on [a, a + w],
// q(a + u) = sum c_i u^i is at least c_0 + sum over c_i < 0 of c_i w^i, and where that bound
// is >= 0 the interval holds no failure; else it is halved, down to single integers.  Each
// interval taken counts against positive_tries; unproved when they run out.  The intervals
// wait on a stack of their own, as deep as the halvings, past any call stack's depth.
std::optional<Integer> first_negative(const std::vector<Integer>& q, const Integer& a,
                                      const Integer& b, bool& unproved) {
    std::vector<std::pair<Integer, Integer>> waiting{{a, b}};
    for (unsigned long tries = 0; !waiting.empty(); ++tries) {
        if (tries == positive_tries) {
            unproved = true;
            return std::nullopt;
        }
        const auto [from, to] = std::move(waiting.back());
        waiting.pop_back();
        const std::vector<Integer> c = shifted(q, from);
        if (from == to) {
            if (c[0] < 0) return from;
            continue;
        }
        const Integer w = to - from;
        Integer low = c[0], power = 1;
        for (std::size_t i = 1; i < c.size(); ++i) {
            power *= w;
            if (c[i] < 0) low += c[i] * power;
        }
        if (low >= 0) continue;
        const Integer middle = from + w / 2;
        waiting.emplace_back(middle + 1, to);
        waiting.emplace_back(from, middle);
    }
    return std::nullopt;
}

// Where t >= 1 fails first for an integer k >= s, or nullopt when it holds for all of them;
// unproved when neither could be shown.  With q(j) = N(s + j) - D for t = N / D, t >= 1 is
// q(j) >= 0, true for every j >= 0 when no coefficient of q is negative.  Otherwise every
// root z of q has |z| < J = 1 + max |q_i / q_d| (Cauchy): past J, q has the sign of q_d, so
// that [0, J + 1] holds a failure when q_d < 0 and every one there is.
std::optional<Integer> nonpositive_at(const RulePolynomial& t, const Integer& s, bool& unproved) {
    const Integer den = rule_denominator(t);
    std::vector<Integer> numerator;
    for (const Rational& c : t.coefficients)
        numerator.push_back(Integer(c.get_num() * (den / c.get_den())));
    std::vector<Integer> q = shifted(numerator, s);
    if (q.empty()) q.push_back(0);
    q[0] -= den;
    while (q.size() > 1 && q.back() == 0)
        q.pop_back();
    if (no_negative(q)) return std::nullopt;
    if (q.size() == 1) return s;
    const Integer& lead = q.back();
    Integer bound = 0;
    for (std::size_t i = 0; i + 1 < q.size(); ++i) {
        Integer r;
        mpz_cdiv_q(r.get_mpz_t(), Integer(abs(q[i])).get_mpz_t(), Integer(abs(lead)).get_mpz_t());
        bound = std::max(bound, r);
    }
    const std::optional<Integer> j = first_negative(q, 0, bound + 2, unproved);
    if (j) return s + *j;
    return std::nullopt;
}

// A rule's term as read: its text and column, for its faults.
struct ReadTerm {
    RulePolynomial p;
    std::size_t start = 0;
    std::string text;
};

// Refuses a term that is not an integer at some k >= from: a polynomial with rational
// coefficients that is an integer at d + 1 consecutive integers is one at every integer, an
// integer combination of the binomials C(k - k_0, i).
void check_integer_valued(std::string_view text, const ReadTerm& term, const Integer& from) {
    for (int j = 0; j <= degree(term.p); ++j) {
        const Integer k = from + j;
        const Rational v = rule_value(term.p, k);
        if (v.get_den() != 1)
            fail("a term must be an integer, found " + v.get_str() + " for k = " + k.get_str() +
                 " in '" + term.text + "' at " + text_column(text, term.start));
    }
}

// "(" terms ")" "for" "k" ">=" k_0: the rule, its terms checked integer and positive.
void parse_rule(Cursor& c, WrittenExpansion& out) {
    const std::size_t open = c.at++;
    if (c.kind != Kind::regular)
        fail("a rule writes a regular continued fraction, at " + text_column(c.text, open));
    std::vector<ReadTerm> terms;
    for (;;) {
        skip_spaces(c);
        ReadTerm term;
        term.start = c.at;
        if (peek(c) == ')')
            fail(terms.empty() ? "empty rule at " + text_column(c.text, open)
                               : "a term expected at " + text_column(c.text, c.at) + ", found ')'");
        try {
            term.p = read_rule_polynomial(c.text, c.at, c.text.size(), "k");
        } catch (const RuleError& e) {
            fail(e.message);
        }
        std::size_t end = c.at;
        while (end > term.start && is_space(c.text[end - 1]))
            --end;
        term.text = std::string(c.text.substr(term.start, end - term.start));
        terms.push_back(std::move(term));
        skip_spaces(c);
        if (peek(c) == ',') {
            ++c.at;
            continue;
        }
        if (peek(c) == ')') break;
        fail("',' or ')' expected at " + text_column(c.text, c.at) + ", found " + found(c));
    }
    ++c.at;
    skip_spaces(c);
    c.at += 3; // "for", which rule_follows saw
    skip_spaces(c);
    const std::size_t name = c.at;
    while (is_letter(peek(c)) || is_digit(peek(c)))
        ++c.at;
    if (c.at == name)
        fail("the rule's variable expected at " + text_column(c.text, name) + ", found " +
             found(c));
    if (c.text.substr(name, c.at - name) != "k")
        fail("the rule's variable is k, found '" + std::string(c.text.substr(name, c.at - name)) +
             "' at " + text_column(c.text, name));
    skip_spaces(c);
    if (c.text.substr(c.at, 2) == ">=")
        c.at += 2;
    else if (c.text.substr(c.at, 3) == "\xe2\x89\xa5") // U+2265
        c.at += 3;
    else
        fail("'>=' expected at " + text_column(c.text, c.at) + ", found " + found(c));
    skip_spaces(c);
    const std::size_t first = c.at;
    if (peek(c) == '-' || peek(c) == '+') ++c.at;
    if (natural_digits(c) == 0 || !ends_token(peek(c))) {
        while (!ends_token(peek(c)))
            ++c.at;
        fail("the rule's first k must be an integer, found '" +
             std::string(c.text.substr(first, c.at - first)) + "' at " +
             text_column(c.text, first));
    }
    std::string written(c.text.substr(first, c.at - first));
    if (written.front() == '+') written.erase(0, 1);
    out.rule_from = Integer(written, 10);
    // Every term >= 1 from k_0 on, but the first from k_0 + 1 when it is a_0.
    const bool begins = out.preperiod.empty();
    for (std::size_t i = 0; i < terms.size(); ++i) {
        check_integer_valued(c.text, terms[i], out.rule_from);
        const RulePolynomial& t = terms[i].p;
        const Integer from = out.rule_from + (i == 0 && begins ? 1 : 0);
        bool unproved = false;
        if (const std::optional<Integer> k = nonpositive_at(t, from, unproved)) {
            fail("a term after the first must be positive, found " + rule_value(t, *k).get_str() +
                 " for k = " + k->get_str() + " in '" + terms[i].text + "' at " +
                 text_column(c.text, terms[i].start));
        }
        if (unproved)
            fail("'" + terms[i].text + "' cannot be shown positive for every k >= " +
                 from.get_str() + ", at " + text_column(c.text, terms[i].start));
        out.rule.push_back(t);
    }
}

void parse_items(Cursor& c, WrittenExpansion& out, char close, int depth);

// "(" terms ")": the period, every term >= 1 as it repeats after the first.
void parse_period(Cursor& c, WrittenExpansion& out, int depth) {
    const std::size_t open = c.at++;
    if (depth > max_expansion_depth)
        fail("parentheses nested inside the period at " + text_column(c.text, open));
    skip_spaces(c);
    c.in_period = true;
    for (;;) {
        if (peek(c) == '(') parse_period(c, out, depth + 1);
        if (peek(c) == ')') break;
        if (at_end(c) || peek(c) == ']')
            fail("')' expected at " + text_column(c.text, c.at) + ", found " + found(c));
        out.period.push_back(parse_term(c, true));
        const bool separated = skip_separator(c, false);
        if (separated && peek(c) == ')')
            fail("a term expected at " + text_column(c.text, c.at) + ", found ')'");
    }
    if (out.period.empty()) fail("empty period at " + text_column(c.text, open));
    c.in_period = false;
    ++c.at;
}

// Terms up to close ('\0': the end of the text), the period last.
void parse_items(Cursor& c, WrittenExpansion& out, char close, int depth) {
    skip_spaces(c);
    for (bool first = true;; first = false) {
        const char next = peek(c);
        if (next == close || (close != '\0' && at_end(c))) {
            if (first)
                fail("a term expected at " + text_column(c.text, c.at) + ", found " + found(c));
            return;
        }
        if (next == ')' || next == ']' || next == '[')
            fail("unbalanced " + shown_byte(next) + " at " + text_column(c.text, c.at));
        if (!out.period.empty()) fail("terms after the period at " + text_column(c.text, c.at));
        if (!out.rule.empty()) fail("terms after the rule at " + text_column(c.text, c.at));
        if (next == '(' && rule_follows(c)) {
            parse_rule(c, out);
        } else if (next == '(') {
            parse_period(c, out, depth + 1);
        } else {
            out.preperiod.push_back(parse_term(c, !first));
        }
        const bool separated =
            skip_separator(c, out.preperiod.size() == 1 && out.period.empty() && out.rule.empty());
        if (separated && (peek(c) == close || at_end(c)))
            fail("a term expected at " + text_column(c.text, c.at) + ", found " + found(c));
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
    return x.preperiod == y.preperiod && x.period == y.period && x.kind == y.kind &&
           x.rule == y.rule && x.rule_from == y.rule_from;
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
        if (peek(c) != ']')
            fail("']' expected at " + text_column(c.text, c.at) + ", found " + found(c));
        ++c.at;
        skip_spaces(c);
    } else {
        parse_items(c, out, '\0', 0);
    }
    if (!at_end(c)) fail("unexpected " + found(c) + " at " + text_column(c.text, c.at));
    if (kind != Kind::regular)
        if (const std::optional<KindFault> fault = kind_fault(kind, out.preperiod, out.period))
            fail(fault->message + " at " + text_column(c.text, c.columns[fault->index]));
    return out;
}

std::string print_written_expansion(const WrittenExpansion& expansion) {
    std::string out = "[";
    if (!expansion.preperiod.empty()) {
        out += expansion.preperiod.front().get_str();
        const bool more = !expansion.period.empty() || !expansion.rule.empty();
        if (expansion.preperiod.size() > 1 || more) out += "; ";
        put_terms(out, {expansion.preperiod.begin() + 1, expansion.preperiod.end()});
        if (expansion.preperiod.size() > 1 && more) out += ", ";
    }
    if (!expansion.rule.empty()) {
        out += '(';
        for (std::size_t i = 0; i < expansion.rule.size(); ++i) {
            if (i > 0) out += ", ";
            out += print_rule_polynomial(expansion.rule[i]);
        }
        out += ") for k >= " + expansion.rule_from.get_str();
    }
    if (!expansion.period.empty()) {
        out += '(';
        put_terms(out, expansion.period);
        out += ')';
    }
    return out + ']';
}

} // namespace contfrac
