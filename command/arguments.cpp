/*
 * Turns command-line text into exact integers, spans, fractions and counts, and throws UsageError
 * when the text does not fit. A parser settles the sign itself, passes the bare digits through
 * check_digits and then hands them to from_digits, which relies on that check. The whole argument
 * travels beside the piece under test, so a message quotes what was typed. No state is kept
 * between calls.
 */
#include "command/arguments.hpp"

#include "engine/reals/expression.hpp"

namespace contfrac {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

[[noreturn]] void reject(std::string_view what, std::string_view text) {
    throw UsageError{std::string(what) + ": " + quoted(text)};
}

// Checks that digits is a non-empty run of decimal digits; whole is the argument to quote.
void check_digits(std::string_view digits, std::string_view whole) {
    // Tested on whole first, so that "" gets its own message; "-" alone has a whole but no digits
    // and falls to "not a number".
    if (whole.empty()) reject("empty argument", whole);
    if (digits.empty() || !is_digit(digits.front())) reject("not a number", whole);
    for (const char c : digits)
        if (!is_digit(c)) reject("trailing characters after the number", whole);
}

// The result of set_str is not examined, so check_digits must have passed first. The explicit base
// 10 reads "010" as ten, not as octal.
Integer from_digits(std::string_view digits) {
    Integer value;
    value.set_str(std::string(digits), 10); // checked: digits alone
    return value;
}

} // namespace

Integer parse_natural(std::string_view text) {
    // Checked before check_digits, which would call "-5" not a number instead of naming the sign.
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        reject("a sign where none belongs", text);
    check_digits(text, text);
    return from_digits(text);
}

Integer parse_signed(std::string_view text) {
    if (!text.empty() && text.front() == '+') reject("a sign where none belongs", text);
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // Catches "--5" and "-+5", whose second sign would otherwise be reported as not a number.
    if (negative && !digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        reject("a sign where none belongs", text);
    check_digits(digits, text);
    Integer value = from_digits(digits);
    return negative ? Integer(-value) : value;
}

Span parse_span(std::string_view text) {
    // The first ".." splits: "3..7" gives "3" and "7", while "1...5" leaves ".5" as the end, which
    // check_digits refuses.
    const std::size_t dots = text.find("..");
    if (dots == std::string_view::npos) {
        Integer n = parse_natural(text);
        return {n, n};
    }
    const std::string_view first = text.substr(0, dots);
    const std::string_view last = text.substr(dots + 2);
    if (first.empty()) reject("range without a start", text);
    if (last.empty()) reject("range without an end", text);
    for (const std::string_view end : {first, last}) {
        if (end.front() == '-' || end.front() == '+') reject("a sign where none belongs", text);
        check_digits(end, text);
    }
    Span span{from_digits(first), from_digits(last)};
    if (span.first > span.last) reject("range whose start is above its end", text);
    return span;
}

// Keeps the order given and merges nothing; one bad text throws and no span is returned.
std::vector<Span> parse_spans(const std::vector<std::string>& texts) {
    std::vector<Span> spans;
    spans.reserve(texts.size());
    for (const std::string& text : texts)
        spans.push_back(parse_span(text));
    return spans;
}

Fraction parse_fraction(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return {parse_signed(text), 1};
    const std::string_view num = text.substr(0, slash);
    const std::string_view den = text.substr(slash + 1);
    if (num.empty()) reject("fraction without a numerator", text);
    if (den.empty()) reject("fraction without a denominator", text);
    if (den.front() == '-' || den.front() == '+') reject("a sign where none belongs", text);
    // "-22/7" is checked as the digits 22 and 7, and the sign is put back on the numerator once
    // both are read.
    const bool negative = num.front() == '-';
    const std::string_view num_digits = negative ? num.substr(1) : num;
    if (num.front() == '+' ||
        (!num_digits.empty() && (num_digits.front() == '-' || num_digits.front() == '+')))
        reject("a sign where none belongs", text);
    check_digits(num_digits, text);
    check_digits(den, text);
    Fraction f{from_digits(num_digits), from_digits(den)};
    if (negative) f.num = -f.num;
    // Compared as a value, so "0" and "000" are both caught.
    if (f.den == 0) reject("zero denominator", text);
    return f;
}

std::uint64_t parse_count(std::string_view text, std::string_view option) {
    const Integer value = parse_natural(text);
    if (value < 1) reject(std::string(option) + " must be at least 1", text);
    static_assert(sizeof(unsigned long) == sizeof(std::uint64_t));
    // Must come before get_ui, which would keep just the low bits of a larger value.
    if (!value.fits_ulong_p()) reject(std::string(option) + " is too large", text);
    return value.get_ui();
}

// Cut between characters, a byte that is no UTF-8 shown as \xNN: a message stays UTF-8.
std::string quoted_argument(std::string_view text) {
    constexpr std::size_t shown = 60;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "'";
    for (std::size_t i = 0; i < text.size();) {
        // The limit counts bytes of the input: 60 are shown whole, while a longer text stops at
        // the first character starting at 57 or later, leaving room for the dots.
        if (text.size() > shown && i >= shown - 3) return out + "...'";
        const std::size_t length = utf8_length(text, i);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[i]);
            out += {'\\', 'x', hex[byte >> 4U], hex[byte & 15U]};
            ++i;
        } else {
            out += text.substr(i, length);
            i += length;
        }
    }
    return out + "'";
}

std::string without_spaces(std::string_view text) {
    std::string label;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') label += c;
    return label;
}

} // namespace contfrac
