// The polynomials of a rule by recursive descent straight over the bytes, each function one
// precedence level of the grammar in rule.hpp, each value a polynomial built as it is read: a
// product multiplies coefficient vectors, a power multiplies them again, and a degree past the
// limit is refused from the operands' degrees before any product is formed.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/generalized/rule.hpp"

namespace contfrac {
namespace {

using Coefficients = std::vector<Rational>;

void trim(Coefficients& c) {
    while (!c.empty() && c.back() == 0)
        c.pop_back();
}

int degree_of(const Coefficients& c) {
    return static_cast<int>(c.size()) - 1;
}

Coefficients sum_of(Coefficients x, const Coefficients& y, int sign) {
    if (x.size() < y.size()) x.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        x[i] += sign * y[i];
    trim(x);
    return x;
}

Coefficients product_of(const Coefficients& x, const Coefficients& y) {
    if (x.empty() || y.empty()) return {};
    Coefficients z(x.size() + y.size() - 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < y.size(); ++j)
            z[i + j] += x[i] * y[j];
    trim(z);
    return z;
}

struct Reader {
    std::string_view text;
    std::size_t begin;
    std::size_t at;
    std::size_t end;
    int depth = 0;
    char variable = 0; // the first of n or k read
};

std::string column(const Reader& r, std::size_t offset) {
    std::size_t characters = 1;
    for (std::size_t i = 0; i < offset && i < r.text.size(); ++i)
        if ((static_cast<unsigned char>(r.text[i]) & 0xc0) != 0x80) ++characters;
    return "column " + std::to_string(characters);
}

[[noreturn]] void fail(const Reader& r, const std::string& what, std::size_t offset) {
    throw RuleError{what + " at " + column(r, offset)};
}

void skip_spaces(Reader& r) {
    while (r.at < r.end && (r.text[r.at] == ' ' || r.text[r.at] == '\t' || r.text[r.at] == '\n' ||
                            r.text[r.at] == '\r'))
        ++r.at;
}

char peek(Reader& r) {
    skip_spaces(r);
    return r.at < r.end ? r.text[r.at] : '\0';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::string found(const Reader& r) {
    if (r.at >= r.end) return "found the end of the rule";
    const auto c = static_cast<unsigned char>(r.text[r.at]);
    if (c >= 0x20 && c < 0x7f) return "found '" + std::string(1, r.text[r.at]) + "'";
    return "found a byte outside ASCII";
}

// digits [. digits] [(e|E) [+-] digits], exactly, with a digit on one side of the point.
Coefficients read_number(Reader& r) {
    const std::size_t start = r.at;
    std::size_t i = r.at;
    std::string digits;
    while (i < r.end && is_digit(r.text[i]))
        digits += r.text[i++];
    long exponent = 0;
    if (i < r.end && r.text[i] == '.') {
        ++i;
        while (i < r.end && is_digit(r.text[i])) {
            digits += r.text[i++];
            --exponent;
        }
    }
    if (-exponent > max_rule_exponent)
        fail(r, "a number of more than " + std::to_string(max_rule_exponent) + " decimals", start);
    if (i < r.end && (r.text[i] == 'e' || r.text[i] == 'E')) {
        std::size_t j = i + 1;
        long sign = 1;
        if (j < r.end && (r.text[j] == '+' || r.text[j] == '-')) sign = r.text[j++] == '-' ? -1 : 1;
        if (j < r.end && is_digit(r.text[j])) {
            long e = 0;
            while (j < r.end && is_digit(r.text[j]))
                e = std::min<long>(e * 10 + (r.text[j++] - '0'), 10L * max_rule_exponent);
            if (e > max_rule_exponent)
                fail(r, "an exponent past " + std::to_string(max_rule_exponent), i);
            exponent += sign * e;
            i = j;
        }
    }
    r.at = i;
    Integer power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(exponent)));
    const Integer whole(digits, 10);
    Rational value = exponent >= 0 ? Rational(whole * power) : Rational(whole, power);
    value.canonicalize();
    Coefficients c{value};
    trim(c);
    return c;
}

Coefficients read_sum(Reader& r);
Coefficients read_unary(Reader& r);

void enter(Reader& r) {
    if (++r.depth > max_rule_depth)
        fail(r, "a rule nested more than " + std::to_string(max_rule_depth) + " levels", r.at);
}

Coefficients read_primary(Reader& r) {
    const char c = peek(r);
    const std::size_t start = r.at;
    if (is_digit(c) || (c == '.' && r.at + 1 < r.end && is_digit(r.text[r.at + 1])))
        return read_number(r);
    if (c == '(') {
        ++r.at;
        Coefficients inner = read_sum(r);
        if (peek(r) != ')') fail(r, "')' expected, " + found(r), r.at);
        ++r.at;
        return inner;
    }
    if (is_letter(c)) {
        std::size_t j = r.at;
        while (j < r.end && (is_letter(r.text[j]) || is_digit(r.text[j])))
            ++j;
        const std::string name(r.text.substr(r.at, j - r.at));
        if (name == "n" || name == "k") {
            if (r.variable != 0 && r.variable != name[0])
                fail(r, "a rule in one variable expected, n or k, found both", start);
            r.variable = name[0];
            r.at = j;
            return {Rational(0), Rational(1)};
        }
        std::size_t after = j;
        while (after < r.end && r.text[after] == ' ')
            ++after;
        if (after < r.end && r.text[after] == '(')
            fail(r, "not a polynomial: the function '" + name + "' in a rule", start);
        fail(r, "only the variable n (or k) may appear in a rule, found '" + name + "'", start);
    }
    fail(r, "a number, n or '(' expected, " + found(r), r.at);
}

Coefficients read_power(Reader& r) {
    const std::size_t start = r.at;
    Coefficients base = read_primary(r);
    if (peek(r) != '^') return base;
    ++r.at;
    // The exponent is a natural number, possibly in parentheses; anything else leaves the
    // polynomials.
    const char c = peek(r);
    const std::size_t at = r.at;
    Coefficients e;
    if (c == '(' || is_digit(c) || is_letter(c) || c == '-' || c == '+') {
        enter(r);
        e = read_unary(r);
        --r.depth;
    } else {
        fail(r, "a natural exponent expected, " + found(r), r.at);
    }
    if (e.size() > 1) fail(r, "not a polynomial: n in an exponent", at);
    const Rational exponent = e.empty() ? Rational(0) : e[0];
    if (exponent < 0 || exponent.get_den() != 1)
        fail(r, "not a polynomial: the exponent " + exponent.get_str() + " is no natural number",
             at);
    if (exponent > max_rule_exponent)
        fail(r, "an exponent past " + std::to_string(max_rule_exponent), at);
    const long k = exponent.get_num().get_si();
    if (degree_of(base) == 0 && static_cast<double>(mpz_sizeinbase(base[0].get_num_mpz_t(), 2) +
                                                    mpz_sizeinbase(base[0].get_den_mpz_t(), 2)) *
                                        static_cast<double>(k) >
                                    max_rule_coefficient_bits)
        fail(r, "a coefficient past " + std::to_string(max_rule_coefficient_bits) + " bits", start);
    if (degree_of(base) > 0 && degree_of(base) * k > max_rule_degree)
        fail(r, "a degree past " + std::to_string(max_rule_degree) + ", the limit of a rule",
             start);
    Coefficients result{Rational(1)};
    for (long i = 0; i < k; ++i)
        result = product_of(result, base);
    return result;
}

Coefficients read_unary(Reader& r) {
    enter(r);
    Coefficients result;
    const char c = peek(r);
    if (c == '-') {
        ++r.at;
        result = sum_of({}, read_unary(r), -1);
    } else if (c == '+') {
        ++r.at;
        result = read_unary(r);
    } else {
        result = read_power(r);
    }
    --r.depth;
    return result;
}

// A factor follows the one just read side by side: a number or ')' before n, k or '(', or
// n before '(': 2n, 2(n+1), (n+1)(n-1), n(n+1).  Two numbers side by side stay a fault.
bool juxtaposed(Reader& r) {
    const std::size_t before = r.at;
    const char c = peek(r);
    if (!(c == '(' || is_letter(c))) return false;
    std::size_t last = before;
    while (last > r.begin && (r.text[last - 1] == ' ' || r.text[last - 1] == '\t'))
        --last;
    if (last == r.begin) return false;
    const char b = r.text[last - 1];
    if (is_letter(b)) return c == '(';
    return is_digit(b) || b == '.' || b == ')';
}

Coefficients read_product(Reader& r) {
    Coefficients left = read_unary(r);
    for (;;) {
        const std::size_t start = r.at;
        const char c = peek(r);
        if (c == '*' || c == '/') {
            ++r.at;
            const std::size_t at = r.at;
            Coefficients right = read_unary(r);
            if (c == '/') {
                if (right.size() > 1)
                    fail(r, "not a polynomial: a division by a polynomial in n", at);
                if (right.empty()) fail(r, "a division by zero", at);
                for (Rational& x : left)
                    x /= right[0];
                continue;
            }
            if (degree_of(left) + degree_of(right) > max_rule_degree)
                fail(r,
                     "a degree past " + std::to_string(max_rule_degree) + ", the limit of a rule",
                     start);
            left = product_of(left, right);
        } else if (juxtaposed(r)) {
            Coefficients right = read_unary(r);
            if (degree_of(left) + degree_of(right) > max_rule_degree)
                fail(r,
                     "a degree past " + std::to_string(max_rule_degree) + ", the limit of a rule",
                     start);
            left = product_of(left, right);
        } else {
            return left;
        }
    }
}

Coefficients read_sum(Reader& r) {
    Coefficients left = read_product(r);
    for (;;) {
        const char c = peek(r);
        if (c != '+' && c != '-') return left;
        ++r.at;
        left = sum_of(std::move(left), read_product(r), c == '-' ? -1 : 1);
    }
}

} // namespace

RulePolynomial parse_rule_polynomial(std::string_view text, std::size_t begin, std::size_t end) {
    Reader r{text, begin, begin, std::min(end, text.size())};
    skip_spaces(r);
    if (r.at == r.end) fail(r, "a polynomial in n expected, found nothing", r.at);
    RulePolynomial p;
    p.coefficients = read_sum(r);
    skip_spaces(r);
    if (r.at < r.end) fail(r, "an operator or the end of the rule expected, " + found(r), r.at);
    // A constant has no variable to keep: it prints without one.
    p.variable = r.variable != 0 && degree_of(p.coefficients) > 0 ? r.variable : 'n';
    return p;
}

RulePolynomial parse_rule_polynomial(std::string_view text) {
    return parse_rule_polynomial(text, 0, text.size());
}

std::string print_rule_polynomial(const RulePolynomial& p) {
    if (p.coefficients.empty()) return "0";
    std::string out;
    for (std::size_t i = p.coefficients.size(); i-- > 0;) {
        const Rational& c = p.coefficients[i];
        if (c == 0) continue;
        const bool negative = c < 0;
        if (!out.empty())
            out += negative ? "-" : "+";
        else if (negative)
            out += "-";
        const Rational size = abs(c);
        // A fraction before n is written (p/q)n: 1/2n reads as (1/2)n too, but the
        // parentheses leave no doubt.
        if (i == 0)
            out += size.get_str();
        else if (size.get_den() != 1)
            out += "(" + size.get_str() + ")";
        else if (size != 1)
            out += size.get_str();
        if (i >= 1) out += p.variable;
        if (i >= 2) out += "^" + std::to_string(i);
    }
    return out;
}

Rational rule_value(const RulePolynomial& p, const Integer& n) {
    Rational v(0);
    for (std::size_t i = p.coefficients.size(); i-- > 0;)
        v = v * n + p.coefficients[i];
    return v;
}

int degree(const RulePolynomial& p) {
    return degree_of(p.coefficients);
}

bool operator==(const RulePolynomial& x, const RulePolynomial& y) {
    return x.coefficients == y.coefficients && x.variable == y.variable;
}

bool operator==(const GeneralizedRule& x, const GeneralizedRule& y) {
    return x.b0 == y.b0 && x.a == y.a && x.b == y.b;
}

} // namespace contfrac
