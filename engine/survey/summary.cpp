/*
 * Orders regulators by the decimal texts they are written in, without turning them back into
 * floating point, and counts the non-squares of a range from exact integer roots. A text is split
 * into the number of digits before its point and its significant digits, and the comparison rests
 * on those two alone. No state is kept between calls.
 */
#include "summary.hpp"

#include <cmath>
#include <cstddef>

namespace contfrac {
namespace {

// The digits before the point, and the digits alone.
struct Decimal {
    std::size_t before = 0;
    std::string digits;
};

Decimal split(std::string_view text) {
    Decimal d;
    const std::size_t point = text.find('.');
    d.before = point == std::string_view::npos ? text.size() : point;
    // A lone 0 before the point counts as no digits: "0.881" gives before = 0 and digits "881".
    if (d.before == 1 && text.front() == '0') d.before = 0;
    for (const char c : text)
        if (c != '.') d.digits += c;
    const std::size_t lead = d.digits.find_first_not_of('0');
    d.digits.erase(0, lead == std::string::npos ? d.digits.size() : lead);
    return d;
}

} // namespace

int compare_regulator_texts(std::string_view a, std::string_view b) {
    const Decimal x = split(a);
    const Decimal y = split(b);
    if (x.before != y.before) return x.before < y.before ? -1 : 1;
    const int c = x.digits.compare(y.digits);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// "0.ddd" with a first digit not 0, "ddd.ddd", or 15 digits alone; 15 digits in all, the
// first not 0.  R >= ln(1 + sqrt 2) > 0.88, so none starts "0.0".
bool is_regulator_text(std::string_view text) {
    constexpr std::size_t significant = 15;
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos)
        return text.size() == significant && text.front() != '0' &&
               text.find_first_not_of("0123456789") == std::string_view::npos;
    const std::string_view whole = text.substr(0, point);
    const std::string_view part = text.substr(point + 1);
    if (whole.empty() || part.empty() ||
        whole.find_first_not_of("0123456789") != std::string_view::npos ||
        part.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    if (whole == "0") return part.size() == significant && part.front() != '0';
    return whole.front() != '0' && whole.size() + part.size() == significant;
}

std::uint64_t integer_sqrt(std::uint64_t n) {
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    // Near 2^64 the double can round up to a root of 2^32, whose square would wrap to 0, so r is
    // bounded before it is squared.
    while (r > 0 && (r > UINT32_MAX || r * r > n))
        --r;
    while (r + 1 <= UINT32_MAX && (r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

std::uint64_t non_squares(const SurveyRange& range) {
    // Needs first >= 1. For 2..10 the roots 3 and 1 give two squares, 4 and 9, so 7 is returned.
    const std::uint64_t squares = integer_sqrt(range.last) - integer_sqrt(range.first - 1);
    return range.last - range.first + 1 - squares;
}

std::string range_text(const SurveyRange& range) {
    return std::to_string(range.first) + ".." + std::to_string(range.last);
}

} // namespace contfrac
