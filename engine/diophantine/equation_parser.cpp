// The equation by recursive descent over the characters of the text, each polynomial of
// degree 2 at most held as six rational coefficients, the first fault ending the parse.
//
//   equation = sum "=" sum
//   sum      = product { ("+" | "-") product }
//   product  = unary { ("*" | "/") unary | power after juxtaposition }
//   unary    = ("+" | "-") unary | power
//   power    = primary [ "^" whole | "^(" whole ")" | "²" | "³" ]
//   primary  = whole | "x" | "y" | "(" sum ")"
//
// A juxtaposition is a product, of the same precedence as "*": anything followed by x, y or
// "(": 2x, xy = x*y, 3(x+1), (x+1)(y-1), x(y+2).  A number after anything else stays a fault
// (x2, 2 3).  Rationals come only from dividing by a constant: (x + y)/2 = 1 reads, and is then
// refused for its coefficient 1/2, like 0.5 x.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/diophantine/equation.hpp"

namespace contfrac {
namespace {

using Rational = mpq_class;

// The coefficients of 1, x, y, x^2, xy, y^2.
struct Polynomial {
    // A fresh Polynomial is zero, since mpq_class starts at 0. The index order here is also that
    // of x_degree, y_degree and monomial_names, so a change to one needs the same change in the
    // others.
    std::array<Rational, 6> c;
};

constexpr std::array<int, 6> x_degree{0, 1, 0, 2, 1, 0};
constexpr std::array<int, 6> y_degree{0, 0, 1, 0, 1, 2};

// The index of x^i y^j: (1, 1) gives 4, the place of xy. A pair such as (2, 1) is in no slot and
// gives -1, which is how times learns that a product has passed degree 2.
int monomial(int i, int j) {
    for (int k = 0; k < 6; ++k)
        if (x_degree[static_cast<std::size_t>(k)] == i &&
            y_degree[static_cast<std::size_t>(k)] == j)
            return k;
    return -1;
}

// Judged by the coefficients, not by the text: x - x + 3 is a constant, and may be a divisor or
// the base of a high power.
bool is_constant(const Polynomial& p) {
    for (std::size_t k = 1; k < 6; ++k)
        if (p.c[k] != 0) return false;
    return true;
}

// Past this a constant power is refused: 2^(2^20) has 315653 digits.
constexpr std::size_t max_power_bits = std::size_t{1} << 20;

// The state shared by the parsing functions. i is a byte offset that moves forward alone, with no
// backtracking. depth counts open parentheses and pending signs together; each cycle of the
// recursion passes through one or the other, so its limit bounds the stack.
struct Parser {
    std::string_view text;
    std::size_t i = 0;
    int depth = 0;
};

// Counts characters, not bytes, by passing over UTF-8 continuation bytes (10xxxxxx). In "x² + z"
// the z is at byte offset 6 but at column 6 counted from 1, as ² takes two bytes.
std::string column(const Parser& p, std::size_t offset) {
    std::size_t characters = 1;
    for (std::size_t k = 0; k < offset && k < p.text.size(); ++k)
        if ((static_cast<unsigned char>(p.text[k]) & 0xc0) != 0x80) ++characters;
    return "column " + std::to_string(characters);
}

// "a third unknown 'z' at column 9: the equation is in x and y alone".
[[noreturn]] void fail(const Parser& p, std::size_t offset, const std::string& what,
                       const std::string& why = {}) {
    throw EquationError{what + " at " + column(p, offset) + (why.empty() ? "" : ": " + why)};
}

void skip_space(Parser& p) {
    while (p.i < p.text.size() && (p.text[p.i] == ' ' || p.text[p.i] == '\t' ||
                                   p.text[p.i] == '\n' || p.text[p.i] == '\r'))
        ++p.i;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The signs beyond ASCII, as the ASCII they stand for; 0 for none.
struct Sign {
    // length is in bytes, and callers advance by it. It also tells ² (two bytes) from a plain 2
    // (one byte), both having ascii '2'.
    char ascii = 0;
    std::size_t length = 0;
};

// Looks without advancing. A character outside the table gives its first byte with length 1; a
// lead byte beyond ASCII matches no test of the grammar, so it ends in an error.
Sign sign_at(const Parser& p) {
    static constexpr struct {
        std::string_view bytes;
        char ascii;
    } signs[] = {{"\xE2\x88\x92", '-'}, {"\xC3\x97", '*'}, {"\xC2\xB7", '*'}, {"\xE2\x8B\x85", '*'},
                 {"\xC3\xB7", '/'},     {"\xC2\xB2", '2'}, {"\xC2\xB3", '3'}};
    const std::string_view rest = p.text.substr(p.i);
    for (const auto& s : signs)
        if (rest.substr(0, s.bytes.size()) == s.bytes) return {s.ascii, s.bytes.size()};
    if (!rest.empty()) return {rest[0], 1};
    return {};
}

// The next sign, spaces skipped; ascii 0 at the end.  ² and ³ read as the digits '2' and '3'
// only after a base, where power looks for them.
Sign peek(Parser& p) {
    skip_space(p);
    return sign_at(p);
}

bool superscript(const Sign& s) {
    return s.length == 2 && (s.ascii == '2' || s.ascii == '3');
}

// A character as an error message names it: itself when printable ASCII or a whole UTF-8
// character, else its byte in hex.
std::string shown_at(const Parser& p) {
    if (p.i >= p.text.size()) return "end of input";
    const auto lead = static_cast<unsigned char>(p.text[p.i]);
    std::size_t length = 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    // A byte that cannot begin a character (0x80 to 0xc1, 0xf5 and above) keeps length 1 and fails
    // here, as does a character cut short by the end of the text. Such a byte 0x80 is shown as
    // '\x80', which keeps the message valid UTF-8.
    bool whole = p.i + length <= p.text.size() && (lead >= 0x20 && lead != 0x7f) &&
                 (lead < 0x80 || length > 1);
    for (std::size_t k = 1; whole && k < length; ++k)
        whole = (static_cast<unsigned char>(p.text[p.i + k]) & 0xc0) == 0x80;
    if (whole) return "'" + std::string(p.text.substr(p.i, length)) + "'";
    static constexpr char hex[] = "0123456789abcdef";
    return std::string("'\\x") + hex[lead >> 4] + hex[lead & 15] + "'";
}

// The product term by term; at serves the error message alone. (x+1)(y-1) gives xy - x + y - 1.
// The degree is checked on each pair of terms, so terms of degree 3 are refused even if a later
// subtraction would cancel them.
Polynomial times(const Parser& p, std::size_t at, const Polynomial& u, const Polynomial& v) {
    Polynomial r;
    for (std::size_t s = 0; s < 6; ++s) {
        // Skipping zeros is needed for correctness, not only speed: in x^2 times 3, the empty x
        // slot of the second factor would otherwise count as a term of degree 3.
        if (u.c[s] == 0) continue;
        for (std::size_t t = 0; t < 6; ++t) {
            if (v.c[t] == 0) continue;
            const int k = monomial(x_degree[s] + x_degree[t], y_degree[s] + y_degree[t]);
            if (k < 0)
                fail(p, at,
                     "a term of degree " +
                         std::to_string(x_degree[s] + x_degree[t] + y_degree[s] + y_degree[t]),
                     "the equation must be of degree 2 at most in x and y");
            r.c[static_cast<std::size_t>(k)] += u.c[s] * v.c[t];
        }
    }
    return r;
}

Polynomial sum(Parser& p);

// A whole number of digits at p.i; a '.' after it makes a decimal fraction, refused.
Integer whole(Parser& p) {
    // Callers have already seen a digit at p.i, so the text handed to Integer is not empty.
    const std::size_t start = p.i;
    while (p.i < p.text.size() && is_digit(p.text[p.i]))
        ++p.i;
    if (p.i < p.text.size() && p.text[p.i] == '.') {
        std::size_t end = p.i + 1;
        while (end < p.text.size() && is_digit(p.text[end]))
            ++end;
        fail(p, start,
             "the coefficient '" + std::string(p.text.substr(start, end - start)) +
                 "' is no integer",
             "the coefficients must be integers");
    }
    return Integer(std::string(p.text.substr(start, p.i - start)), 10); // 010 is ten
}

// Reads one operand, and either returns with p.i just past it or throws. Operators and exponents
// are left to the callers.
Polynomial primary(Parser& p) {
    const Sign s = peek(p);
    const std::size_t at = p.i;
    Polynomial r;
    // whole finds a point only after digits, so ".5" has to be caught here.
    if (s.ascii == '.' && p.i + 1 < p.text.size() && is_digit(p.text[p.i + 1]))
        fail(p, at, "a decimal fraction", "the coefficients must be integers");
    // The length test keeps out a ² or ³ with no base before it, which then falls to the last
    // error.
    if (is_digit(s.ascii) && s.length == 1) {
        r.c[0] = Rational(whole(p));
        return r;
    }
    if (is_letter(s.ascii)) {
        // One letter is taken at a time, so xy is read as x, and product then joins the y to it.
        if (s.ascii == 'x' || s.ascii == 'y') {
            ++p.i;
            r.c[s.ascii == 'x' ? 1 : 2] = 1;
            return r;
        }
        std::size_t end = p.i;
        while (end < p.text.size() && is_letter(p.text[end]))
            ++end;
        const std::string name(p.text.substr(p.i, end - p.i));
        if (name.size() == 1)
            fail(p, at, "a third unknown '" + name + "'", "the equation is in x and y alone");
        fail(p, at, "unknown name '" + name + "'", "the equation is in x and y alone");
    }
    if (s.ascii == '(') {
        if (++p.depth > max_equation_depth)
            fail(p, at,
                 "parentheses nested too deep (the limit is " + std::to_string(max_equation_depth) +
                     ")");
        ++p.i;
        r = sum(p);
        if (peek(p).ascii != ')') fail(p, p.i, "')' expected, found " + shown_at(p));
        ++p.i;
        --p.depth;
        return r;
    }
    if (s.ascii == '=') fail(p, at, "a side of the equation expected, found '='");
    fail(p, at, "a number, x, y or '(' expected, found " + shown_at(p));
}

// An exponent binds to the one primary before it: 2x^2 is 2(x^2) and -x^2 is -(x^2). Powers do not
// chain: in x^2^3 the second ^ is left unread and becomes an error.
Polynomial power(Parser& p) {
    const std::size_t at = p.i;
    Polynomial base = primary(p);
    Sign s = peek(p);
    Integer exponent;
    if (superscript(s)) {
        p.i += s.length;
        exponent = s.ascii - '0';
    } else if (s.ascii == '^') {
        ++p.i;
        bool open = peek(p).ascii == '(';
        if (open) {
            ++p.i;
            skip_space(p);
        }
        // A plus sign is let through, as in x^+2; a minus fails the digit test that follows.
        if (p.i < p.text.size() && p.text[p.i] == '+') ++p.i;
        if (p.i >= p.text.size() || !is_digit(p.text[p.i]))
            fail(p, p.i, "a power must be a whole number 0, 1, 2, ..., found " + shown_at(p));
        exponent = whole(p);
        if (open) {
            if (peek(p).ascii != ')') fail(p, p.i, "')' expected, found " + shown_at(p));
            ++p.i;
        }
    } else {
        return base;
    }
    if (!is_constant(base)) {
        // This bounds the exponent, so get_ui below is exact and the loop short. The degree itself
        // is left to times: (x^2)^2 passes here and is refused there as degree 4.
        if (exponent > 2)
            fail(p, at, "a power " + exponent.get_str() + " of x or y",
                 "the equation must be of degree 2 at most in x and y");
        Polynomial r;
        r.c[0] = 1;
        for (unsigned long k = 0; k < exponent.get_ui(); ++k)
            r = times(p, at, r, base);
        return r;
    }
    const Rational& b = base.c[0];
    // The result's numerator and denominator have together at most bits times exponent bits, so
    // the limit is checked before anything is computed. mpz_sizeinbase gives at least 1, so the
    // division by bits cannot be by zero.
    const std::size_t bits =
        mpz_sizeinbase(b.get_num_mpz_t(), 2) + mpz_sizeinbase(b.get_den_mpz_t(), 2);
    const bool small = b == 0 || b == 1 || b == -1; // any power of them is one of them
    if (!small && (!exponent.fits_ulong_p() || exponent.get_ui() > max_power_bits / bits))
        fail(p, at, "a power too large (2^(2^20) at most)");
    // Only the parity of the exponent matters for 0, 1 and -1. An even one becomes 2 rather than 0
    // because 0 to a positive power must stay 0, while 0^0 gives 1.
    if (small && !exponent.fits_ulong_p()) exponent = exponent % 2 == 0 ? 2 : 1;
    Rational r;
    // Coprime numbers have coprime powers, so the fraction stays in lowest terms without
    // canonicalize.
    mpz_pow_ui(r.get_num_mpz_t(), b.get_num_mpz_t(), exponent.get_ui());
    mpz_pow_ui(r.get_den_mpz_t(), b.get_den_mpz_t(), exponent.get_ui());
    Polynomial out;
    out.c[0] = r;
    return out;
}

// The sign is applied after the power is read. Recursing into unary lets signs repeat, as in 2 -
// -3, each adding to depth until its operand is read.
Polynomial unary(Parser& p) {
    const Sign s = peek(p);
    if (s.ascii != '-' && s.ascii != '+') return power(p);
    if (++p.depth > max_equation_depth)
        fail(p, p.i,
             "signs nested too deep (the limit is " + std::to_string(max_equation_depth) + ")");
    p.i += s.length;
    Polynomial r = unary(p);
    --p.depth;
    if (s.ascii == '-')
        for (Rational& c : r.c)
            c = -c;
    return r;
}

// Works from left to right, juxtaposition included: 6/2x is (6/2)x = 3x, not 6/(2x). A digit after
// a finished factor ends the loop, and the caller reports it.
Polynomial product(Parser& p) {
    Polynomial r = unary(p);
    for (;;) {
        const Sign s = peek(p);
        const std::size_t at = p.i;
        if (s.ascii == '*') {
            p.i += s.length;
            r = times(p, at, r, unary(p));
        } else if (s.ascii == '/') {
            p.i += s.length;
            const std::size_t divisor_at = p.i;
            const Polynomial v = unary(p);
            if (!is_constant(v)) fail(p, divisor_at, "a division by a polynomial in x or y");
            // This must come before the division, since GMP raises a fatal error on a zero
            // divisor.
            if (v.c[0] == 0) fail(p, divisor_at, "a division by zero");
            for (Rational& c : r.c)
                c /= v.c[0];
        } else if ((s.ascii == 'x' || s.ascii == 'y' || s.ascii == '(') && s.length == 1) {
            // Nothing is skipped first, because the sign seen is the start of the next factor
            // itself.
            r = times(p, at, r, power(p));
        } else if (is_letter(s.ascii) && s.length == 1) {
            primary(p); // names the unknown letter
        } else {
            return r;
        }
    }
}

// Stops at the first sign that is neither + nor -, without consuming it; primary then checks for
// ')' and parse_equation for '=' or the end.
Polynomial sum(Parser& p) {
    Polynomial r = product(p);
    for (;;) {
        const Sign s = peek(p);
        if (s.ascii != '+' && s.ascii != '-') return r;
        p.i += s.length;
        const Polynomial t = product(p);
        for (std::size_t k = 0; k < 6; ++k)
            r.c[k] += s.ascii == '+' ? t.c[k] : -t.c[k];
    }
}

const char* const monomial_names[6] = {"the constant", "x", "y", "x^2", "xy", "y^2"};

} // namespace

// Compares coefficients exactly, without scaling: x - 1 = 0 and 2x - 2 = 0 are different equations
// here.
bool operator==(const QuadraticEquation& p, const QuadraticEquation& q) {
    return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d && p.e == q.e && p.f == q.f;
}

QuadraticEquation parse_equation(std::string_view text) {
    Parser p{text};
    // Checked before parsing, so that a text with no '=' gets this message and not one about its
    // first odd character.
    if (text.find('=') == std::string_view::npos)
        throw EquationError{"not an equation: no '=' between two sides"};
    const Polynomial left = sum(p);
    if (peek(p).ascii != '=') fail(p, p.i, "'=' or an operator expected, found " + shown_at(p));
    ++p.i;
    const Polynomial right = sum(p);
    if (peek(p).ascii == '=') fail(p, p.i, "a second '=': one equation at a time");
    if (p.i < text.size()) fail(p, p.i, "an operator expected, found " + shown_at(p));
    std::array<Integer, 6> c;
    // Integrality is tested on the difference of the sides, so x/2 = y - x/2 is accepted as x - y
    // = 0. The first pass gathers the least common multiple of the denominators, the second names
    // the first fractional coefficient. For x/2 + y/3 = 1 the error names x with 1/2 and suggests
    // times 6.
    Integer denominators = 1;
    for (std::size_t k = 0; k < 6; ++k) {
        const Rational v = left.c[k] - right.c[k];
        if (v.get_den() != 1) {
            Integer l;
            mpz_lcm(l.get_mpz_t(), denominators.get_mpz_t(), v.get_den_mpz_t());
            denominators = l;
        }
        c[k] = v.get_num();
    }
    if (denominators != 1) {
        for (std::size_t k = 0; k < 6; ++k) {
            const Rational v = left.c[k] - right.c[k];
            if (v.get_den() == 1) continue;
            throw EquationError{std::string("the coefficient of ") + monomial_names[k] + " is " +
                                v.get_str() + ": the coefficients must be integers (both sides " +
                                "times " + denominators.get_str() + " would do)"};
        }
    }
    // Reorders from 1, x, y, x^2, xy, y^2 to a ... f: x^2 + 3xy - y^2 + 2x = 7 has c = {-7, 2, 0,
    // 1, 3, -1} and returns {1, 3, -1, 2, 0, -7}.
    return {c[3], c[4], c[5], c[1], c[2], c[0]};
}

std::string equation_text(const QuadraticEquation& q) {
    const Integer* coefficients[6] = {&q.a, &q.b, &q.c, &q.d, &q.e, &q.f};
    const char* names[6] = {"x^2", "xy", "y^2", "x", "y", ""};
    std::string out;
    for (std::size_t k = 0; k < 6; ++k) {
        const Integer& v = *coefficients[k];
        if (v == 0) continue;
        if (out.empty())
            out += v < 0 ? "-" : "";
        else
            out += v < 0 ? " - " : " + ";
        // The sign is already written, so only the size remains. A coefficient 1 is left out
        // before x^2, xy, y^2, x and y, but the constant (k = 5) has no name to stand for it and
        // must show its 1.
        const Integer m = abs(v);
        if (m != 1 || k == 5) out += m.get_str();
        out += names[k];
    }
    // With all six coefficients zero the text is "0 = 0", which parse_equation accepts.
    if (out.empty()) out = "0";
    return out + " = 0";
}

} // namespace contfrac
