// The polynomials of a rule by recursive descent straight over the bytes, each function one
// precedence level of the grammar in rule.hpp, each value a polynomial built as it is read: a
// product multiplies coefficient vectors, a power multiplies them again.  A degree or a
// coefficient past its limit is refused from the operands' sizes before the product is formed,
// so that ((10^9)^9)^9... or (n^8)^9 stops at once, and checked again on what was formed.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/generalized/rule.hpp"

namespace contfrac {
namespace {

using Coefficients = std::vector<Rational>;

// Degrees are read off the vector's size and zero is tested by emptiness, so a vector that may end
// in zeros passes through here: n - n leaves {0, 0} and becomes {}.
void trim(Coefficients& c) {
    while (!c.empty() && c.back() == 0)
        c.pop_back();
}

// The empty vector of the zero polynomial gives -1, which the callers that add or multiply degrees
// must keep out first.
int degree_of(const Coefficients& c) {
    return static_cast<int>(c.size()) - 1;
}

// x + sign y, with sign 1 or -1. x is padded to y's length, and its own higher terms stay as they
// are; the leading terms may cancel, as in (n + 1) - n, hence the trim.
Coefficients sum_of(Coefficients x, const Coefficients& y, int sign) {
    if (x.size() < y.size()) x.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i)
        x[i] += sign * y[i];
    trim(x);
    return x;
}

// The schoolbook convolution: (n + 1)(n - 1) is {1, 1} times {-1, 1}, which gives {-1, 0, 1}. It
// checks no limit itself, so callers bound the operands first.
Coefficients product_of(const Coefficients& x, const Coefficients& y) {
    if (x.empty() || y.empty()) return {};
    Coefficients z(x.size() + y.size() - 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < y.size(); ++j)
            z[i + j] += x[i] * y[j];
    trim(z);
    return z;
}

// Numerator and denominator together, as max_rule_coefficient_bits counts them: 3/4 takes 2 + 3 =
// 5 bits. GMP gives 0 one bit, so 0/1 counts 2.
std::size_t bits_of(const Rational& c) {
    return mpz_sizeinbase(c.get_num_mpz_t(), 2) + mpz_sizeinbase(c.get_den_mpz_t(), 2);
}

std::size_t largest_bits(const Coefficients& c) {
    std::size_t bits = 0;
    for (const Rational& x : c)
        bits = std::max(bits, bits_of(x));
    return bits;
}

// The state of one descent. The functions below share it by reference and move at forward; begin
// stays put, so that juxtaposed does not look back past the polynomial's first byte.
struct Reader {
    std::string_view text;
    std::size_t begin;
    std::size_t at;
    std::size_t end;
    std::string_view variables;
    int depth = 0;
    char variable = 0; // the first variable read
};

// The offset is into the whole text, not relative to begin, so the column holds for a polynomial
// inside a larger text.
[[noreturn]] void fail(const Reader& r, const std::string& what, std::size_t offset) {
    throw RuleError{what + " at " + text_column(r.text, offset)};
}

// "n (or k)", or "k".
std::string variables_named(const Reader& r) {
    std::string out(1, r.variables[0]);
    for (std::size_t i = 1; i < r.variables.size(); ++i)
        out += std::string(" (or ") + r.variables[i] + ")";
    return out;
}

void skip_spaces(Reader& r) {
    while (r.at < r.end && (r.text[r.at] == ' ' || r.text[r.at] == '\t' || r.text[r.at] == '\n' ||
                            r.text[r.at] == '\r'))
        ++r.at;
}

// Moves at past the spaces before it looks, so r.at afterwards is the place of the byte returned.
// The '\0' at the end matches no operator, digit or letter.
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

void check_degree(const Reader& r, int d, std::size_t offset) {
    if (d > max_rule_degree)
        fail(r,
             "degree " + std::to_string(d) + " past " + std::to_string(max_rule_degree) +
                 ", the limit of a rule,",
             offset);
}

[[noreturn]] void too_large(const Reader& r, std::size_t offset) {
    fail(r,
         "a coefficient past " + std::to_string(max_rule_coefficient_bits) +
             " bits, the limit of a rule,",
         offset);
}

void check_size(const Reader& r, const Coefficients& c, std::size_t offset) {
    if (largest_bits(c) > static_cast<std::size_t>(max_rule_coefficient_bits)) too_large(r, offset);
}

// Throws unconditionally: the callers have already compared the exponent with the limit, and pass
// it as written for the message.
void check_exponent(const Reader& r, const std::string& written, std::size_t offset) {
    fail(r,
         "exponent " + written + " past " + std::to_string(max_rule_exponent) +
             ", the limit of a rule,",
         offset);
}

// digits [. digits] [(e|E) [+-] digits], exactly, with a digit on one side of the point.
Coefficients read_number(Reader& r) {
    // r.at stays on the number's first byte until the whole is read. 2.50e1 collects the digits
    // 250 with exponent -2, then -2 + 1 = -1, and 250 / 10 becomes 25.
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
    // Each significant digit past the first adds more than 3 bits, and so does each power of
    // 10: a number past these is refused before it is formed.
    const std::size_t significant =
        digits.size() - std::min(digits.find_first_not_of('0'), digits.size());
    if (significant > static_cast<std::size_t>(max_rule_coefficient_bits) / 3 + 1)
        too_large(r, start);
    if (i < r.end && (r.text[i] == 'e' || r.text[i] == 'E')) {
        std::size_t j = i + 1;
        long sign = 1;
        if (j < r.end && (r.text[j] == '+' || r.text[j] == '-')) sign = r.text[j++] == '-' ? -1 : 1;
        // An e without digits after it is not part of the number: i stays before it, and the
        // letter is left for the caller to judge.
        if (j < r.end && is_digit(r.text[j])) {
            const std::size_t first = j;
            long e = 0;
            // The value saturates at ten times the limit, so a long run of digits cannot overflow
            // and still compares as too large.
            while (j < r.end && is_digit(r.text[j]))
                e = std::min<long>(e * 10 + (r.text[j++] - '0'), 10L * max_rule_exponent);
            if (e > max_rule_exponent)
                check_exponent(r, std::string(r.text.substr(first, j - first)), first);
            exponent += sign * e;
            i = j;
        }
    }
    // This bounds the net exponent, after the decimal places are taken off, since that is the
    // power of ten formed below.
    if (std::labs(exponent) > max_rule_coefficient_bits / 3 + 1) too_large(r, start);
    r.at = i;
    Integer power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(exponent)));
    // The explicit base 10 keeps a leading zero, as in 010 or 0.5, from being read as an octal
    // prefix.
    const Integer whole(digits, 10);
    Rational value = exponent >= 0 ? Rational(whole * power) : Rational(whole, power);
    // GMP's rational arithmetic and comparisons expect lowest terms, and read_power tests for an
    // integer by a denominator of 1.
    value.canonicalize();
    Coefficients c{value};
    trim(c);
    check_size(r, c, start);
    return c;
}

Coefficients read_sum(Reader& r);
Coefficients read_unary(Reader& r);

// Called by read_unary alone, which every recursion passes through: a parenthesis, a sign or an
// exponent. A throw leaves depth raised, which does no harm as the Reader is dropped with it.
void enter(Reader& r) {
    if (++r.depth > max_rule_depth)
        fail(r, "a rule nested more than " + std::to_string(max_rule_depth) + " levels", r.at);
}

Coefficients read_primary(Reader& r) {
    const char c = peek(r);
    const std::size_t start = r.at;
    // A point counts as a number only with a digit after it, so read_number has at least one digit
    // to convert.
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
        // The whole word is taken, digits included, so nk or n2 is reported as one name and not
        // split into a variable and a rest.
        std::size_t j = r.at;
        while (j < r.end && (is_letter(r.text[j]) || is_digit(r.text[j])))
            ++j;
        const std::string name(r.text.substr(r.at, j - r.at));
        if (name.size() == 1 && r.variables.find(name[0]) != std::string_view::npos) {
            // The variable is kept for the whole descent, so n - n + k is refused even though its
            // n terms cancel.
            if (r.variable != 0 && r.variable != name[0])
                fail(r, "a rule in one variable expected, n or k, found both", start);
            r.variable = name[0];
            r.at = j;
            // The variable itself, 0 + 1 n.
            return {Rational(0), Rational(1)};
        }
        // Looks past the word only to choose the message: sin(n) is named as a function, a lone x
        // as a wrong variable.
        std::size_t after = j;
        while (after < r.end && r.text[after] == ' ')
            ++after;
        if (after < r.end && r.text[after] == '(')
            fail(r, "not a polynomial: the function '" + name + "' in a rule", start);
        fail(r,
             "only the variable " + variables_named(r) + " may appear in a rule, found '" + name +
                 "'",
             start);
    }
    fail(r, "a number, " + std::string(1, r.variables[0]) + " or '(' expected, " + found(r), r.at);
}

Coefficients read_power(Reader& r) {
    Coefficients base = read_primary(r);
    if (peek(r) != '^') return base;
    ++r.at;
    // The exponent is a natural number, possibly in parentheses; anything else leaves the
    // polynomials.
    const char c = peek(r);
    const std::size_t at = r.at;
    Coefficients e;
    // Signs are let in so that n^-1 fails below with its exponent named. Reading by read_unary
    // also makes powers group to the right: 2^3^2 is 2^9.
    if (c == '(' || is_digit(c) || is_letter(c) || c == '-' || c == '+' || c == '.') {
        e = read_unary(r);
    } else {
        fail(r, "a natural exponent expected, " + found(r), r.at);
    }
    // The test is on the value, not on the spelling: 2^(n-n) has the exponent zero and passes,
    // while 2^n has two coefficients.
    if (e.size() > 1)
        fail(r, std::string("not a polynomial: ") + r.variable + " in an exponent", at);
    const Rational exponent = e.empty() ? Rational(0) : e[0];
    // Lowest terms make the denominator test exact: (4/2) is 2 and passes, (1/2) does not.
    if (exponent < 0 || exponent.get_den() != 1)
        fail(r, "not a polynomial: the exponent " + exponent.get_str() + " is no natural number",
             at);
    if (exponent > max_rule_exponent) check_exponent(r, exponent.get_str(), at);
    // Exact, since the exponent is now known to be an integer from 0 to max_rule_exponent.
    const unsigned long k = exponent.get_num().get_ui();
    // A nonzero constant keeps degree 0 at any power, so only its bits limit k, and one GMP power
    // replaces the loop below.
    if (degree_of(base) == 0) {
        // |x|^k has at least (bits(x) - 1) k + 1 bits in its numerator and its denominator.
        const auto below = [k](mpz_srcptr z) {
            return static_cast<double>(mpz_sizeinbase(z, 2) - 1) * static_cast<double>(k) + 1;
        };
        // For 3^10 the bound gives 11 bits for the numerator where 59049 has 16, so a result can
        // pass here and still be refused by check_size.
        if (below(base[0].get_num_mpz_t()) + below(base[0].get_den_mpz_t()) >
            max_rule_coefficient_bits)
            too_large(r, at);
        Rational x;
        // Powers of coprime numbers stay coprime and the denominator stays positive, so x needs no
        // canonicalize.
        mpz_pow_ui(x.get_num_mpz_t(), base[0].get_num_mpz_t(), k);
        mpz_pow_ui(x.get_den_mpz_t(), base[0].get_den_mpz_t(), k);
        Coefficients result{x};
        check_size(r, result, at);
        return result;
    }
    // 0^0 is 1, as the empty product; other powers of zero are zero.
    if (base.empty()) return k == 0 ? Coefficients{Rational(1)} : Coefficients{};
    // The product fits an int: at most 64 times 65536. Past this check k is at most 64, since the
    // base has degree 1 or more.
    check_degree(r, degree_of(base) * static_cast<int>(k), at);
    Coefficients result{Rational(1)};
    for (unsigned long i = 0; i < k; ++i) {
        // Bounds the operands before each multiplication, so no step starts from coefficients far
        // past the limit; the exact limit is applied once to the result.
        if (largest_bits(result) + largest_bits(base) >
            2 * static_cast<std::size_t>(max_rule_coefficient_bits))
            too_large(r, at);
        result = product_of(result, base);
    }
    check_size(r, result, at);
    return result;
}

Coefficients read_unary(Reader& r) {
    enter(r);
    Coefficients result;
    const char c = peek(r);
    if (c == '-') {
        ++r.at;
        // The sign takes the whole power after it, so -n^2 is -(n^2).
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

// A factor follows the one just read side by side: a number or ')' before the variable or '(',
// or the variable before '(': 2n, 2(n+1), (n+1)(n-1), n(n+1).  Two numbers side by side stay a
// fault, as do two letters.
bool juxtaposed(Reader& r) {
    // Called with the spaces already skipped, hence the walk back to the last byte of the factor
    // just read. In 2n^3(n+1) that byte is the 3, and '(' may follow.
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

// x y, its sizes checked before it is formed: the degrees add, and so do the coefficients'
// bits at the most, with d + 1 terms summed into each.
Coefficients checked_product(const Reader& r, const Coefficients& x, const Coefficients& y,
                             std::size_t offset) {
    // Zero has degree -1, which would spoil the sum of degrees below.
    if (x.empty() || y.empty()) return {};
    check_degree(r, degree_of(x) + degree_of(y), offset);
    if (largest_bits(x) + largest_bits(y) > 2 * static_cast<std::size_t>(max_rule_coefficient_bits))
        too_large(r, offset);
    Coefficients z = product_of(x, y);
    check_size(r, z, offset);
    return z;
}

// The three forms of product share one level and group from the left: 1/2n is (1/2)n, and 6/2*3 is
// 9.
Coefficients read_product(Reader& r) {
    Coefficients left = read_unary(r);
    for (;;) {
        const char c = peek(r);
        const std::size_t start = r.at;
        if (c == '*' || c == '/') {
            ++r.at;
            // Moves to the operand's first byte, so that a fault names the divisor or factor and
            // not the operator.
            peek(r);
            const std::size_t at = r.at;
            Coefficients right = read_unary(r);
            if (c == '/') {
                if (right.size() > 1)
                    fail(r,
                         std::string("not a polynomial: a division by a polynomial in ") +
                             r.variable,
                         at);
                if (right.empty()) fail(r, "a division by zero", at);
                // The divisor is a nonzero constant, so the leading coefficient stays nonzero and
                // left needs no trim.
                for (Rational& x : left)
                    x /= right[0];
                check_size(r, left, at);
                continue;
            }
            left = checked_product(r, left, right, at);
        } else if (juxtaposed(r)) {
            // Begins with '(' or a letter, as juxtaposed saw: a sign there is left to read_sum,
            // which makes 2 -n a difference.
            Coefficients right = read_unary(r);
            left = checked_product(r, left, right, start);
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
        const std::size_t at = r.at;
        ++r.at;
        left = sum_of(std::move(left), read_product(r), c == '-' ? -1 : 1);
        // Sums grow too, by their denominators: 1/2 + 1/3 is 5/6, so a long sum of fractions is
        // checked after each term.
        check_size(r, left, at);
    }
}

} // namespace

// The caller's at moves only on success, and then past trailing spaces as well, onto the byte that
// stopped the sum.
RulePolynomial read_rule_polynomial(std::string_view text, std::size_t& at, std::size_t end,
                                    std::string_view variables) {
    Reader r{text, at, at, std::min(end, text.size()), variables};
    // A NUL byte in the text also peeks as '\0'; the test of at keeps it from being taken for the
    // end.
    if (peek(r) == '\0' && r.at == r.end)
        fail(r, std::string("a polynomial in ") + variables[0] + " expected, found nothing", r.at);
    RulePolynomial p;
    p.coefficients = read_sum(r);
    // A constant has no variable to keep: it prints without one.
    p.variable = r.variable != 0 && degree_of(p.coefficients) > 0 ? r.variable : variables[0];
    at = r.at;
    return p;
}

RulePolynomial parse_rule_polynomial(std::string_view text, std::size_t begin, std::size_t end,
                                     std::string_view variables) {
    std::size_t at = begin;
    RulePolynomial p = read_rule_polynomial(text, at, end, variables);
    // A second Reader from where the first stopped, needed only to place and word the fault: 2 3
    // stops at the 3.
    Reader r{text, begin, at, std::min(end, text.size()), variables};
    skip_spaces(r);
    if (r.at < r.end) fail(r, "an operator or the end of the rule expected, " + found(r), r.at);
    return p;
}

RulePolynomial parse_rule_polynomial(std::string_view text) {
    return parse_rule_polynomial(text, 0, text.size());
}

std::string text_column(std::string_view text, std::size_t offset) {
    std::size_t characters = 1;
    // UTF-8 continuation bytes, 10xxxxxx, are not counted. Offset 0 is column 1, and an offset
    // past the end stops at the text's length.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) ++characters;
    return "column " + std::to_string(characters);
}

// For n/2 + 1/3 this is lcm(3, 2) = 6.
Integer rule_denominator(const RulePolynomial& p) {
    Integer d = 1;
    for (const Rational& c : p.coefficients)
        mpz_lcm(d.get_mpz_t(), d.get_mpz_t(), c.get_den_mpz_t());
    return d;
}

std::string print_rule_polynomial(const RulePolynomial& p) {
    // D p with D the least common denominator, an integer polynomial, then "/D": a sum in
    // parentheses before it, so that it divides the whole.
    const Integer d = rule_denominator(p);
    std::string out;
    std::size_t terms = 0;
    // From the highest power down; the decrement inside the test lets the unsigned i reach 0 and
    // stop.
    for (std::size_t i = p.coefficients.size(); i-- > 0;) {
        const Rational& c = p.coefficients[i];
        if (c == 0) continue;
        ++terms;
        // The division is exact, as d is a multiple of each denominator. The sign is written
        // apart, so only the magnitude is kept.
        const Integer size = abs(Integer(c.get_num() * (d / c.get_den())));
        if (c < 0)
            out += '-';
        else if (!out.empty())
            out += '+';
        // A coefficient of magnitude 1 is left out before the variable but not as the constant:
        // n+1, not 1n+1 or n+.
        if (size != 1 || i == 0) out += size.get_str();
        if (i > 0) out += p.variable;
        if (i > 1) out += '^' + std::to_string(i);
    }
    if (out.empty()) return "0";
    if (d == 1) return out;
    return (terms > 1 ? "(" + out + ")" : out) + "/" + d.get_str();
}

// Horner's scheme from the leading coefficient: 2n + 1 at 3 goes 0, 2, then 2 * 3 + 1 = 7. The
// zero polynomial gives 0.
Rational rule_value(const RulePolynomial& p, const Integer& n) {
    Rational v(0);
    for (std::size_t i = p.coefficients.size(); i-- > 0;)
        v = v * n + p.coefficients[i];
    return v;
}

int degree(const RulePolynomial& p) {
    return degree_of(p.coefficients);
}

// The letter counts: n + 1 and k + 1 differ. Constants read with the same allowed variables
// compare by value, since the reader gives them the first of these.
bool operator==(const RulePolynomial& x, const RulePolynomial& y) {
    return x.coefficients == y.coefficients && x.variable == y.variable;
}

bool operator==(const GeneralizedRule& x, const GeneralizedRule& y) {
    return x.b0 == y.b0 && x.a == y.a && x.b == y.b;
}

} // namespace contfrac
