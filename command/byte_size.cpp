/*
 * Splits the text into leading digits and a unit, turns the unit's letter into a shift of 10 to 40
 * bits, and builds the number digit by digit. Overflow is tested before each multiplication and
 * before the final shift, so the result never wraps. Every refusal is built by one helper that
 * names the option.
 */
#include "command/byte_size.hpp"

#include <array>
#include <string>
#include <utility>

#include "command/arguments.hpp"

namespace contfrac {

std::uint64_t parse_byte_size(std::string_view text, std::string_view option) {
    static constexpr std::array<std::pair<char, int>, 4> units{
        {{'K', 10}, {'M', 20}, {'G', 30}, {'T', 40}}};
    const auto bad = [&](std::string_view what) {
        return UsageError{std::string(option) + " " + std::string(what) + ": " +
                          quoted_argument(text)};
    };
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0) throw bad("is not an amount of memory");
    std::string_view unit = text.substr(digits);
    int shift = 0;
    if (!unit.empty()) {
        const char letter = unit.front() >= 'a' && unit.front() <= 'z'
                                ? static_cast<char>(unit.front() - 'a' + 'A')
                                : unit.front();
        for (const auto& [name, bits] : units)
            if (letter == name) shift = bits;
        unit.remove_prefix(1);
        // An unknown letter leaves the shift at 0, so "5B" is refused. Only the first letter may
        // be lowercase: "1giB" passes and "1gb" does not.
        if (shift == 0 || !(unit.empty() || unit == "B" || unit == "iB"))
            throw bad("takes a unit K, M, G or T");
    }
    // Digits beyond 20 cannot fit, whatever their value: no long run is converted.
    std::string_view number = text.substr(0, digits);
    while (number.size() > 1 && number.front() == '0')
        number.remove_prefix(1);
    if (number.size() > 20) throw bad("is too large");
    std::uint64_t value = 0;
    for (const char c : number) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // With value 1844674407370955161 a next digit of 5 just fits, and 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) throw bad("is too large");
        value = value * 10 + digit;
    }
    if (value == 0) throw bad("must be at least 1 byte");
    // For T the limit is 16777215, since 16777216 shifted by 40 bits would be 2^64.
    if (shift > 0 && value > (UINT64_MAX >> shift)) throw bad("is too large");
    return value << shift;
}

} // namespace contfrac
