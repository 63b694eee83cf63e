// The expression language by recursive descent: one function per precedence level over the
// tokens of a small lexer, each token with its column, the first fault ending the parse.
//
//   sum     = product { ("+" | "-") product }
//   product = unary { ("*" | "/") unary }
//   unary   = ("-" | "+") unary | power
//   power   = primary [ "^" unary ]          right-associative: 2^3^2 = 2^9
//   primary = number | name | name "(" sum [ "," sum ] ")" | "(" sum ")"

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

// Turns text into the postfix node list of an Expression in two passes. The text is first cut
// completely into tokens, so a bad character anywhere is reported before any fault of grammar. The
// parse functions then move one shared cursor over the tokens; each appends its operands' nodes
// before its own and hands back an index, which gives the order that evaluators rely on. Faults
// leave as a thrown ExpressionError, and the half-built tree goes with the parser.
enum class TokenKind { number, name, plus, minus, star, slash, caret, open, close, comma, end };

// A token is a slice of the text by position and holds no characters, so it can be read only
// beside the text it was cut from.
struct Token {
    TokenKind kind = TokenKind::end;
    std::size_t start = 0; // byte offset in the text
    std::size_t length = 0;
};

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

// Columns count bytes, not characters: a two-byte UTF-8 letter moves later columns by two.
std::string column(std::size_t offset) {
    return "column " + std::to_string(offset + 1);
}

// A byte as an error message shows it: itself when printable, else as \xNN.
std::string shown_byte(char c) {
    // Without the cast, a byte such as 0xe9 would be negative where char is signed, and would
    // widen to ffffffe9 when printed.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return std::string(1, c);
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "\\x%02x", u);
    return hex.data();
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
        // Length 1 fits every operator; numbers and names overwrite it. It is never 0 here, so the
        // loop always advances.
        Token t{TokenKind::end, i, 1};
        // A point with no digit after it is not a number and falls through to the unexpected
        // character error.
        if (is_digit(c) || (c == '.' && i + 1 < text.size() && is_digit(text[i + 1]))) {
            t.kind = TokenKind::number;
            t.length = number_length(text, i);
        } else if (is_letter(c)) {
            std::size_t j = i + 1;
            // Digits may continue a name, so "x2" is a single unknown name, not x times 2.
            while (j < text.size() && (is_letter(text[j]) || is_digit(text[j])))
                ++j;
            t.kind = TokenKind::name;
            t.length = j - i;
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
                throw ExpressionError{"unexpected character '" + shown_byte(c) + "' at " +
                                      column(i)};
            }
        }
        tokens.push_back(t);
        i += t.length;
    }
    // The closing end token lets next() look ahead without a bounds check: no parse function
    // accepts it, so the cursor cannot pass it.
    tokens.push_back(Token{TokenKind::end, text.size(), 0});
    return tokens;
}

std::optional<NamedConstant> constant_of(std::string_view name) {
    for (const NamedConstant c : {NamedConstant::pi, NamedConstant::e, NamedConstant::phi,
                                  NamedConstant::euler, NamedConstant::catalan})
        if (constant_name(c) == name) return c;
    return std::nullopt;
}

std::optional<MathFunction> function_of(std::string_view name) {
    // The bound needs zeta to stay the last enumerator; a function placed after it would not be
    // recognised.
    for (int i = 0; i <= static_cast<int>(MathFunction::zeta); ++i) {
        const auto f = static_cast<MathFunction>(i);
        if (function_name(f) == name) return f;
    }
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

// Reports the token at the cursor, which has not been consumed. As it never returns, parse_primary
// needs no value after its default case.
[[noreturn]] void expected(const Parser& p, std::string_view what) {
    const Token& t = next(p);
    throw ExpressionError{std::string(what) + " expected at " + column(t.start) + ", " +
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
    // The text never has a sign, which is a token of its own: "-3" becomes a negation of 3.
    std::optional<Fraction> value = parse_decimal(text_of(p, t));
    if (!value) { // a well-formed number: only its exponent can be out of range
        const std::string_view text = text_of(p, t);
        const std::string_view exponent = text.substr(text.find_first_of("eE") + 1);
        throw ExpressionError{"exponent " + std::string(exponent) +
                              " out of range (at most 10^8 either way) at " + column(t.start)};
    }
    ++p.at;
    ExpressionNode node;
    // The kind is left at its default, which is number.
    node.number = std::move(*value);
    return add_node(p, std::move(node));
}

std::size_t parse_call(Parser& p, MathFunction f) {
    const std::string name(function_name(f));
    expect(p, TokenKind::open, "'(' after " + name);
    const std::size_t first = parse_sum(p);
    // For functions of one argument this stays 0, which is also a valid node index, so readers
    // must check for root before using second.
    std::size_t second = 0;
    if (f == MathFunction::root) {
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

std::size_t parse_name(Parser& p) {
    const Token& t = next(p);
    const std::string_view name = text_of(p, t);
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
        throw ExpressionError{"a number expected, not the variable 'x', at " + column(t.start)};
    } else {
        throw ExpressionError{"unknown name '" + std::string(name) + "' at " + column(t.start)};
    }
    ++p.at;
    return add_node(p, std::move(node));
}

std::size_t parse_primary(Parser& p) {
    switch (next(p).kind) {
    case TokenKind::number:
        return parse_number(p);
    case TokenKind::name:
        return parse_name(p);
    case TokenKind::open: {
        ++p.at;
        const std::size_t inner = parse_sum(p);
        // Parentheses add no node: "(2)" and "2" give the same tree.
        expect(p, TokenKind::close, "')'");
        return inner;
    }
    default:
        expected(p, "a number, a name or '('");
    }
}

std::size_t parse_power(Parser& p) {
    const std::size_t base = parse_primary(p);
    if (!accept(p, TokenKind::caret)) return base;
    // Going back to parse_unary allows a sign in the exponent, as in 2^-1, and groups chains to
    // the right: 2^3^2 stores 2, 3, 2, then the power of nodes 1 and 2, then that of nodes 0 and
    // 3.
    const std::size_t exponent = parse_unary(p);
    return binary(p, ExpressionKind::power, base, exponent);
}

// Every nesting passes through here, so the depth is counted once a level.
std::size_t parse_unary(Parser& p) {
    // A number inside n pairs of parentheses reaches depth n + 1, so 199 pairs pass and 200 fail.
    // Long sums and products cost no depth, since each operand returns before the next starts.
    if (++p.depth > max_expression_depth)
        throw ExpressionError{"nested too deeply at " + column(next(p).start) + " (the limit is " +
                              std::to_string(max_expression_depth) + " levels)"};
    std::size_t result = 0;
    if (accept(p, TokenKind::minus)) {
        ExpressionNode node;
        node.kind = ExpressionKind::negate;
        node.first = parse_unary(p);
        result = add_node(p, std::move(node));
    } else if (accept(p, TokenKind::plus)) {
        // A unary plus leaves no node.
        result = parse_unary(p);
    } else {
        result = parse_power(p);
    }
    --p.depth;
    return result;
}

std::size_t parse_product(Parser& p) {
    // Each new node becomes the left operand of the next, so 8/4/2 is (8/4)/2.
    std::size_t left = parse_unary(p);
    for (;;) {
        if (accept(p, TokenKind::star))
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
