// The expression language by recursive descent: one function per precedence level over the
// tokens of a small lexer, each token with its column, the first fault ending the parse.
//
//   sum     = product { ("+" | "-") product }
//   product = unary { ("*" | "/") unary | unary after juxtaposition }
//   unary   = ("-" | "+") unary | power
//   power   = primary [ "^" unary | "²" | "³" ]   right-associative: 2^3^2 = 2^9
//   primary = number | name | name "(" sum [ "," sum ] ")" | "(" sum ")" | ("√" | "∛") primary
//           | "cf" "(" rule "," rule "," rule ")"
//
// A rule is a polynomial in n or k, each read from its text by the parser of rules
// (generalized/rule_parser.cpp): the tokens here only find where it ends, at the comma or
// parenthesis outside every parenthesis of its own.
// A juxtaposition is a product, of the same precedence as "*": a number, ")" or "²" "³" followed
// by a name, "(" or "√", and the variable x followed by "(": 2x^2 = 2*x^2, 1/2x = 1/2*x,
// x(x-1), 2(x+1), (x+1)(x-1), 2pi, 2sqrt(2), 2√3.  Everything else side by side stays a fault:
// pi(2) looks like a call, 2 3 like one number; and a number before the constant e is refused,
// since 2e-1 is already the number 0.2.  The text is UTF-8: × · ⋅ for *, ÷ for /, − for -,
// π for pi; any other character outside ASCII is named, with a hint where the language has
// what it stands for.

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/reals/expression.hpp"

namespace contfrac {
namespace {

enum class TokenKind {
    number,
    name,
    plus,
    minus,
    star,
    slash,
    caret,
    square,  // ² or ³ after a base: its power, in power
    radical, // √ or ∛ before a primary, in function
    open,
    close,
    comma,
    end
};

struct Token {
    TokenKind kind = TokenKind::end;
    std::size_t start = 0; // byte offset in the text
    std::size_t length = 0;
    std::string_view name;                      // a name as the language spells it: π is pi
    int power = 0;                              // of a square: 2 or 3
    MathFunction function = MathFunction::sqrt; // of a radical
};

Token token_at(std::size_t start, std::size_t length) {
    Token t;
    t.start = start;
    t.length = length;
    return t;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The underscore counts as a letter, so a_b is one name. Bytes outside ASCII do not, and tokens_of
// rejects them.
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The column of a byte offset, counted in characters as the reader of rules counts them.
std::string column(std::string_view text, std::size_t offset) {
    return text_column(text, offset);
}

std::string hex_of(unsigned value, const char* format) {
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), format, value);
    return hex.data();
}

// A byte as an error message shows it: itself when printable, else as \xNN.
std::string shown_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return "'" + std::string(1, c) + "'";
    return "'" + hex_of(u, "\\x%02x") + "'";
}

// A character beyond ASCII, decoded: its code point and its length in bytes, 0 when the bytes at
// text[i] are no UTF-8 (a stray continuation, a truncated sequence, an overlong form, a
// surrogate or a value past U+10FFFF).
struct Decoded {
    char32_t point = 0;
    std::size_t length = 0;
};

Decoded decode(std::string_view text, std::size_t i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) return {static_cast<char32_t>(text[i]), 1};
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t least = 0; // the smallest code point of that length: below it, overlong
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, point = lead & 0x1fU, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, point = lead & 0x0fU, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, point = lead & 0x07U, least = 0x10000;
    } else {
        return {};
    }
    if (text.size() - i < length) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xc0) != 0x80) return {};
        point = (point << 6U) | (c & 0x3fU);
    }
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return {};
    return {point, length};
}

// Characters that show nothing, or change what is around them: named by their code point alone.
bool is_invisible(char32_t c) {
    return (c >= 0x80 && c <= 0xa0) || c == 0xad || (c >= 0x300 && c <= 0x36f) ||
           (c >= 0x2000 && c <= 0x200f) || (c >= 0x2028 && c <= 0x202f) ||
           (c >= 0x205f && c <= 0x206f) || (c >= 0x20d0 && c <= 0x20ff) || c == 0x3000 ||
           (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || (c >= 0xe0000 && c <= 0xe0fff);
}

// What a character that the language does not read stands for in it, where it has it.
std::string_view hint_for(char32_t c) {
    switch (c) {
    case U'φ':
    case U'ϕ':
        return "write phi";
    case U'γ':
        return "write euler";
    case U'ℯ':
        return "write e";
    case U'Γ':
        return "write gamma(x)";
    case U'ζ':
        return "write zeta(s)";
    case U'∜':
        return "write root(x, 4)";
    case U'⁰':
    case U'¹':
    case U'⁴':
    case U'⁵':
    case U'⁶':
    case U'⁷':
    case U'⁸':
    case U'⁹':
    case U'⁻':
        return "write ^ for other powers: x^4, x^-1";
    case U'–':
    case U'—':
    case U'‐':
    case U'‑':
        return "write - or −";
    case U'∗':
    case U'✕':
        return "write * or ×";
    case U'∕':
    case U'⁄':
        return "write /";
    case U'½':
    case U'¼':
    case U'¾':
    case U'⅓':
        return "write a fraction as 1/2";
    case U'𝑥':
    case U'х': // Cyrillic
        return "write the letter x";
    case 0xa0:
    case 0x2009:
    case 0x202f:
        return "write a plain space";
    default:
        return {};
    }
}

// The fault of a character the language does not read: itself and its code point, or the code
// point alone when it shows nothing.
[[noreturn]] void unexpected(std::string_view text, std::size_t i, const Decoded& d) {
    const std::string point = hex_of(static_cast<unsigned>(d.point), "U+%04X");
    std::string message = "unexpected character ";
    message += is_invisible(d.point)
                   ? point
                   : "'" + std::string(text.substr(i, d.length)) + "' (" + point + ")";
    message += " at " + column(text, i);
    if (const std::string_view hint = hint_for(d.point); !hint.empty())
        message += "; " + std::string(hint);
    throw ExpressionError{message};
}

// The token of a character beyond ASCII at text[i]: what a keyboard or a copied formula gives
// for the operators, pi, the radicals and the small powers.
Token wide_token(std::string_view text, std::size_t i) {
    const Decoded d = decode(text, i);
    if (d.length == 0)
        throw ExpressionError{"malformed UTF-8 at " + column(text, i) + ": byte " +
                              shown_byte(text[i])};
    Token t = token_at(i, d.length);
    switch (d.point) {
    case U'×':
    case U'·':
    case U'⋅':
        t.kind = TokenKind::star;
        break;
    case U'÷':
        t.kind = TokenKind::slash;
        break;
    case U'−':
        t.kind = TokenKind::minus;
        break;
    case U'π':
        t.kind = TokenKind::name;
        t.name = "pi";
        break;
    case U'²':
    case U'³':
        t.kind = TokenKind::square;
        t.power = d.point == U'²' ? 2 : 3;
        break;
    case U'√':
    case U'∛':
        t.kind = TokenKind::radical;
        t.function = d.point == U'√' ? MathFunction::sqrt : MathFunction::cbrt;
        break;
    default:
        unexpected(text, i, d);
    }
    return t;
}

// The length of the number at text[i]: digits [. digits] [(e|E) [+-] digits], with a digit on
// one side of the point at least; an e without digits after it is not part of the number.
std::size_t number_length(std::string_view text, std::size_t i) {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i]))
        ++i;
    // The point is taken even with no digit after it, so "3." has length 2. A second point ends
    // the number: "1.2.3" gives the tokens 1.2 and .3.
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i]))
            ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // j looks ahead and i moves only once an exponent digit is found: "2e+3" has length 4, but
        // "2e" has length 1 and leaves e to be read as a name.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j]))
                ++j;
            i = j;
        }
    }
    return i - start;
}

std::vector<Token> tokens_of(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && is_space(text[i]))
            ++i;
        if (i == text.size()) break;
        const char c = text[i];
        Token t = token_at(i, 1);
        if (is_digit(c) || (c == '.' && i + 1 < text.size() && is_digit(text[i + 1]))) {
            t.kind = TokenKind::number;
            t.length = number_length(text, i);
        } else if (is_letter(c)) {
            std::size_t j = i + 1;
            while (j < text.size() && (is_letter(text[j]) || is_digit(text[j])))
                ++j;
            t.kind = TokenKind::name;
            t.length = j - i;
            t.name = text.substr(i, t.length);
        } else {
            switch (c) {
            case '+':
                t.kind = TokenKind::plus;
                break;
            case '-':
                t.kind = TokenKind::minus;
                break;
            case '*':
                t.kind = TokenKind::star;
                break;
            case '/':
                t.kind = TokenKind::slash;
                break;
            case '^':
                t.kind = TokenKind::caret;
                break;
            case '(':
                t.kind = TokenKind::open;
                break;
            case ')':
                t.kind = TokenKind::close;
                break;
            case ',':
                t.kind = TokenKind::comma;
                break;
            default:
                if (static_cast<unsigned char>(c) >= 0x80) {
                    t = wide_token(text, i);
                    break;
                }
                throw ExpressionError{"unexpected character " + shown_byte(c) + " at " +
                                      column(text, i)};
            }
        }
        tokens.push_back(t);
        i += t.length;
    }
    tokens.push_back(token_at(text.size(), 0));
    return tokens;
}

std::optional<NamedConstant> constant_of(std::string_view name) {
    for (const NamedConstant c : named_constants)
        if (constant_name(c) == name) return c;
    return std::nullopt;
}

std::optional<MathFunction> function_of(std::string_view name) {
    for (const MathFunction f : math_functions)
        if (function_name(f) == name) return f;
    return std::nullopt;
}

struct Parser {
    std::string_view text;
    std::vector<Token> tokens;
    std::size_t at = 0; // the next token
    // The number of parse_unary calls now active.
    int depth = 0;
    Variable variable = Variable::none;
    Expression tree;
};

const Token& next(const Parser& p) {
    return p.tokens[p.at];
}

std::string_view text_of(const Parser& p, const Token& t) {
    return p.text.substr(t.start, t.length);
}

std::string found(const Parser& p, const Token& t) {
    if (t.kind == TokenKind::end) return "found end of input";
    return "found '" + std::string(text_of(p, t)) + "'";
}

[[noreturn]] void expected(const Parser& p, std::string_view what) {
    const Token& t = next(p);
    throw ExpressionError{std::string(what) + " expected at " + column(p.text, t.start) + ", " +
                          found(p, t)};
}

bool accept(Parser& p, TokenKind kind) {
    if (next(p).kind != kind) return false;
    ++p.at;
    return true;
}

void expect(Parser& p, TokenKind kind, std::string_view what) {
    if (!accept(p, kind)) expected(p, what);
}

std::size_t add_node(Parser& p, ExpressionNode node) {
    p.tree.nodes.push_back(std::move(node));
    return p.tree.nodes.size() - 1;
}

std::size_t binary(Parser& p, ExpressionKind kind, std::size_t left, std::size_t right) {
    ExpressionNode node;
    node.kind = kind;
    node.first = left;
    node.second = right;
    return add_node(p, std::move(node));
}

std::size_t parse_sum(Parser& p);
std::size_t parse_unary(Parser& p);

std::size_t parse_number(Parser& p) {
    const Token& t = next(p);
    std::optional<Fraction> value = parse_decimal(text_of(p, t));
    if (!value) { // a well-formed number: only its exponent can be out of range
        const std::string_view text = text_of(p, t);
        const std::string_view exponent = text.substr(text.find_first_of("eE") + 1);
        throw ExpressionError{"exponent " + std::string(exponent) +
                              " out of range (at most 10^8 either way) at " +
                              column(p.text, t.start)};
    }
    ++p.at;
    ExpressionNode node;
    node.number = std::move(*value);
    return add_node(p, std::move(node));
}

std::size_t parse_call(Parser& p, MathFunction f) {
    const std::string name(function_name(f));
    expect(p, TokenKind::open, "'(' after " + name);
    const std::size_t first = parse_sum(p);
    std::size_t second = 0;
    if (function_arguments(f) == 2) {
        expect(p, TokenKind::comma, "',' (root(x, n) takes two arguments)");
        second = parse_sum(p);
    }
    expect(p, TokenKind::close, "')'");
    ExpressionNode node;
    node.kind = ExpressionKind::call;
    node.function = f;
    node.first = first;
    node.second = second;
    return add_node(p, std::move(node));
}

// The text of one rule inside cf( ... ): the tokens up to the comma or ')' at its own level.
RulePolynomial parse_rule_argument(Parser& p, TokenKind after, std::string_view what) {
    const std::size_t start = next(p).start;
    int level = 0;
    for (;; ++p.at) {
        const Token& t = next(p);
        if (t.kind == TokenKind::end) expected(p, what);
        if (level == 0 && t.kind == after) break;
        if (level == 0 && (t.kind == TokenKind::comma || t.kind == TokenKind::close))
            expected(p, what);
        if (t.kind == TokenKind::open) ++level;
        if (t.kind == TokenKind::close) --level;
    }
    try {
        RulePolynomial rule = parse_rule_polynomial(p.text, start, next(p).start);
        ++p.at;
        return rule;
    } catch (const RuleError& e) {
        throw ExpressionError{e.message};
    }
}

std::size_t parse_continued_fraction(Parser& p) {
    ++p.at;
    expect(p, TokenKind::open, "'(' after cf");
    const std::size_t at = next(p).start;
    const RulePolynomial b0 =
        parse_rule_argument(p, TokenKind::comma, "',' (cf(b0, a(n), b(n)) takes three arguments)");
    if (degree(b0) > 0)
        throw ExpressionError{"b0 is a number, not a polynomial in n, at " + column(p.text, at)};
    GeneralizedRule rule;
    rule.b0 = b0.coefficients.empty() ? Rational(0) : b0.coefficients[0];
    rule.a =
        parse_rule_argument(p, TokenKind::comma, "',' (cf(b0, a(n), b(n)) takes three arguments)");
    rule.b = parse_rule_argument(p, TokenKind::close, "')'");
    ExpressionNode node;
    node.kind = ExpressionKind::continued_fraction;
    node.rule = p.tree.rules.size();
    p.tree.rules.push_back(std::move(rule));
    return add_node(p, std::move(node));
}

std::size_t parse_name(Parser& p) {
    const Token& t = next(p);
    const std::string_view name = t.name;
    if (name == "cf") return parse_continued_fraction(p);
    ExpressionNode node;
    if (const std::optional<MathFunction> f = function_of(name)) {
        ++p.at;
        return parse_call(p, *f);
    }
    if (const std::optional<NamedConstant> c = constant_of(name)) {
        node.kind = ExpressionKind::constant;
        node.constant = *c;
    } else if (name == "x" && p.variable == Variable::x) {
        node.kind = ExpressionKind::variable;
    } else if (name == "x") {
        throw ExpressionError{"a number expected, not the variable 'x', at " +
                              column(p.text, t.start)};
    } else {
        throw ExpressionError{"unknown name '" + std::string(name) + "' at " +
                              column(p.text, t.start)};
    }
    ++p.at;
    return add_node(p, std::move(node));
}

// Every nesting passes through here, so the depth is counted once a level.
void enter(Parser& p) {
    if (++p.depth > max_expression_depth)
        throw ExpressionError{"nested too deeply at " + column(p.text, next(p).start) +
                              " (the limit is " + std::to_string(max_expression_depth) +
                              " levels)"};
}

std::size_t parse_primary(Parser& p) {
    switch (next(p).kind) {
    case TokenKind::radical: { // √2x is √2 times x, as sqrt(2)x
        ExpressionNode node;
        node.kind = ExpressionKind::call;
        node.function = next(p).function;
        ++p.at;
        enter(p);
        node.first = parse_primary(p);
        --p.depth;
        return add_node(p, std::move(node));
    }
    case TokenKind::number:
        return parse_number(p);
    case TokenKind::name:
        return parse_name(p);
    case TokenKind::open: {
        ++p.at;
        const std::size_t inner = parse_sum(p);
        expect(p, TokenKind::close, "')'");
        return inner;
    }
    default:
        expected(p, "a number, a name or '('");
    }
}

std::size_t parse_power(Parser& p) {
    const std::size_t base = parse_primary(p);
    if (next(p).kind == TokenKind::square) {
        ExpressionNode node;
        node.number = Fraction{Integer(next(p).power), Integer(1)};
        ++p.at;
        return binary(p, ExpressionKind::power, base, add_node(p, std::move(node)));
    }
    if (!accept(p, TokenKind::caret)) return base;
    const std::size_t exponent = parse_unary(p);
    return binary(p, ExpressionKind::power, base, exponent);
}

std::size_t parse_unary(Parser& p) {
    enter(p);
    std::size_t result = 0;
    if (accept(p, TokenKind::minus)) {
        ExpressionNode node;
        node.kind = ExpressionKind::negate;
        node.first = parse_unary(p);
        result = add_node(p, std::move(node));
    } else if (accept(p, TokenKind::plus)) {
        result = parse_unary(p);
    } else {
        result = parse_power(p);
    }
    --p.depth;
    return result;
}

// Whether the next token begins a factor multiplied by the one just read, side by side.
bool juxtaposed(const Parser& p) {
    const Token& last = p.tokens[p.at - 1];
    const Token& t = next(p);
    if (last.kind == TokenKind::name) return last.name == "x" && t.kind == TokenKind::open;
    if (t.kind != TokenKind::name && t.kind != TokenKind::open && t.kind != TokenKind::radical)
        return false;
    if (last.kind == TokenKind::number && t.kind == TokenKind::name && t.name == "e")
        throw ExpressionError{"'*' expected at " + column(p.text, t.start) +
                              " before the constant e: 2e3 is the number 2000, 2*e a product"};
    return last.kind == TokenKind::number || last.kind == TokenKind::close ||
           last.kind == TokenKind::square;
}

std::size_t parse_product(Parser& p) {
    std::size_t left = parse_unary(p);
    for (;;) {
        if (juxtaposed(p) || accept(p, TokenKind::star))
            left = binary(p, ExpressionKind::multiply, left, parse_unary(p));
        else if (accept(p, TokenKind::slash))
            left = binary(p, ExpressionKind::divide, left, parse_unary(p));
        else
            return left;
    }
}

// Operands are whole products, so 1-2*3 stores 1, 2, 3, the product of nodes 1 and 2, then the
// difference of nodes 0 and 3.
std::size_t parse_sum(Parser& p) {
    std::size_t left = parse_product(p);
    for (;;) {
        if (accept(p, TokenKind::plus))
            left = binary(p, ExpressionKind::add, left, parse_product(p));
        else if (accept(p, TokenKind::minus))
            left = binary(p, ExpressionKind::subtract, left, parse_product(p));
        else
            return left;
    }
}

} // namespace

std::size_t utf8_length(std::string_view text, std::size_t i) {
    return i < text.size() ? decode(text, i).length : 0;
}

Expression parse_expression(std::string_view text, Variable variable) {
    Parser p{text, tokens_of(text), 0, 0, variable, {}};
    if (next(p).kind == TokenKind::end) throw ExpressionError{"empty expression"};
    // The index returned can be dropped because the root is the last node added.
    parse_sum(p);
    // Catches what the grammar leaves over: "2 3" stops at column 3, as there is no implied
    // multiplication.
    if (next(p).kind != TokenKind::end) expected(p, "an operator or the end");
    return std::move(p.tree);
}

} // namespace contfrac
