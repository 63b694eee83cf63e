// libFuzzer target: the operand parsers of the contfrac command on arbitrary text.  The first
// byte picks the parser, the rest is the argument.  A parse that succeeds must accept exactly
// what the grammar accepts, and its value, printed, must parse again to the same value; a
// failure must be a UsageError that quotes the argument, never another exception.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command/arguments.hpp"
#include "engine/reals/expansion.hpp"

namespace {

using contfrac::Fraction;
using contfrac::Integer;
using contfrac::Span;
using contfrac::UsageError;

void require(bool condition) {
    if (!condition) std::abort();
}

// The grammar, independent of the parsers: digits+, '-'? digits+, and the two compounds.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_signed(std::string_view s) {
    return all_digits(!s.empty() && s.front() == '-' ? s.substr(1) : s);
}

Integer value_of(std::string_view digits) {
    return Integer(std::string(digits), 10);
}

bool is_span(std::string_view s) {
    const std::size_t dots = s.find("..");
    if (dots == std::string_view::npos) return all_digits(s);
    const std::string_view first = s.substr(0, dots), last = s.substr(dots + 2);
    return all_digits(first) && all_digits(last) && value_of(first) <= value_of(last);
}

bool is_fraction(std::string_view s) {
    const std::size_t slash = s.find('/');
    if (slash == std::string_view::npos) return is_signed(s);
    const std::string_view den = s.substr(slash + 1);
    return is_signed(s.substr(0, slash)) && all_digits(den) && value_of(den) != 0;
}

// A failure names what is wrong and ends by quoting the argument.
void check_failure(const UsageError& e, std::string_view text) {
    const std::string quoted = "'" + std::string(text) + "'";
    require(e.message.size() > quoted.size() + 2);
    require(e.message.compare(e.message.size() - quoted.size(), quoted.size(), quoted) == 0);
    require(e.message.compare(e.message.size() - quoted.size() - 2, 2, ": ") == 0);
}

std::string print(const Span& s) {
    return s.first == s.last ? s.first.get_str() : s.first.get_str() + ".." + s.last.get_str();
}

std::string print(const Fraction& f) {
    return f.num.get_str() + "/" + f.den.get_str();
}

std::string print(const Integer& v) {
    return v.get_str();
}

// The value the grammar gives an accepted text, printed: digits read by GMP alone.
std::string expected_span(std::string_view s) {
    const std::size_t dots = s.find("..");
    if (dots == std::string_view::npos) return value_of(s).get_str();
    const Integer first = value_of(s.substr(0, dots)), last = value_of(s.substr(dots + 2));
    return first == last ? first.get_str() : first.get_str() + ".." + last.get_str();
}

std::string expected_fraction(std::string_view s) {
    const std::size_t slash = s.find('/');
    if (slash == std::string_view::npos) return value_of(s).get_str() + "/1";
    return value_of(s.substr(0, slash)).get_str() + "/" + value_of(s.substr(slash + 1)).get_str();
}

// accepted: whether the grammar takes text; expected(text): its value printed, if so.
template <class Parse, class Expected>
void check(std::string_view text, bool accepted, Parse parse, Expected expected) {
    try {
        const auto value = parse(text);
        require(accepted);
        const std::string printed = print(value);
        require(printed == expected(text));
        require(print(parse(printed)) == printed);
    } catch (const UsageError& e) {
        require(!accepted);
        check_failure(e, text);
    }
}

std::string expected_integer(std::string_view s) {
    return value_of(s).get_str();
}

// A decimal literal whose exponent has more than a few digits denotes 10^k with k up to 10^8:
// correct, but seconds a run.  Such inputs are left out.
bool has_long_exponent(std::string_view s) {
    const std::size_t e = s.find_first_of("eE");
    if (e == std::string_view::npos) return false;
    std::size_t digits = 0;
    for (std::size_t i = e + 1; i < s.size(); ++i)
        if (s[i] >= '0' && s[i] <= '9') ++digits;
    return digits > 4;
}

// value = num / den in lowest terms with den = 2^a 5^b: written exactly as m e-k,
// m = num 10^k / den with k = max(a, b), it must read back as the same fraction.
void check_decimal(std::string_view text) {
    if (has_long_exponent(text)) return;
    const std::optional<Fraction> value = contfrac::parse_decimal(text);
    if (!value) return;
    require(value->den > 0);
    Integer common;
    mpz_gcd(common.get_mpz_t(), value->num.get_mpz_t(), value->den.get_mpz_t());
    require(common == 1);
    Integer rest = value->den;
    std::uint64_t twos = 0, fives = 0;
    for (; rest % 2 == 0; rest /= 2)
        ++twos;
    for (; rest % 5 == 0; rest /= 5)
        ++fives;
    require(rest == 1);
    const std::uint64_t k = twos > fives ? twos : fives;
    Integer scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, k);
    const Integer m = value->num * (scale / value->den);
    const std::optional<Fraction> again =
        contfrac::parse_decimal(m.get_str() + "e-" + std::to_string(k));
    require(again && again->num == value->num && again->den == value->den);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 7) {
    case 0:
        check(text, all_digits(text), contfrac::parse_natural, expected_integer);
        break;
    case 1:
        check(text, is_signed(text), contfrac::parse_signed, expected_integer);
        break;
    case 2:
        check(text, is_span(text), contfrac::parse_span, expected_span);
        break;
    case 3:
        check(text, is_fraction(text), contfrac::parse_fraction, expected_fraction);
        break;
    case 4: {
        const bool in_range = all_digits(text) && value_of(text) >= 1 &&
                              value_of(text) <= Integer("18446744073709551615", 10);
        check(
            text, in_range,
            [](std::string_view t) { return Integer(contfrac::parse_count(t, "--jobs")); },
            expected_integer);
        break;
    }
    case 5: {
        // Operands split at each space: every one parsed, in order, or the first bad one named.
        std::vector<std::string> texts;
        for (std::size_t from = 0;;) {
            const std::size_t at = text.find(' ', from);
            texts.emplace_back(text.substr(from, at - from));
            if (at == std::string_view::npos) break;
            from = at + 1;
        }
        std::size_t bad = 0;
        while (bad < texts.size() && is_span(texts[bad]))
            ++bad;
        try {
            const std::vector<Span> spans = contfrac::parse_spans(texts);
            require(bad == texts.size() && spans.size() == texts.size());
            for (std::size_t i = 0; i < spans.size(); ++i) {
                const Span again = contfrac::parse_span(print(spans[i]));
                require(again.first == spans[i].first && again.last == spans[i].last);
            }
        } catch (const UsageError& e) {
            require(bad < texts.size());
            check_failure(e, texts[bad]);
        }
        break;
    }
    default:
        check_decimal(text);
        break;
    }
    return 0;
}
