#pragma once

// The operands of the contfrac command, checked before any work: each parser returns the
// value or throws UsageError naming what is wrong and quoting the argument.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/integers/integer.hpp"
#include "engine/reals/expansion.hpp"

namespace contfrac {

struct UsageError {
    std::string message;
};

// A run refused before it starts: the memory it is planned to need passes a bound on what
// the process may hold (source: "RLIMIT_AS", "available memory", ...).  Status 2, as a
// request that cannot be run here, and nothing written.
struct TooLargeToRun {
    std::string work;
    std::uint64_t needed = 0;
    std::uint64_t bound = 0;
    std::string source;
};

// The inclusive stretch first ... last of non-negative integers; one N is first == last.
struct Span {
    Integer first;
    Integer last;
};

// A non-negative integer of any size: decimal digits alone.
Integer parse_natural(std::string_view text);

// An integer of any size: decimal digits with an optional leading '-'.
Integer parse_signed(std::string_view text);

// N or A..B with A <= B.
Span parse_span(std::string_view text);
std::vector<Span> parse_spans(const std::vector<std::string>& texts);

// A/B with B > 0, A of any sign, or an integer A alone (A/1).
Fraction parse_fraction(std::string_view text);

// A count of at least 1 for the option named, within 64 bits.
std::uint64_t parse_count(std::string_view text, std::string_view option);

// The argument in quotes for a message, a long one cut to 60 characters, so that the message
// stays one short line (60 000 parentheses echoed back would not).
std::string quoted_argument(std::string_view text);

// The text without its blanks: the label of an expression.
std::string without_spaces(std::string_view text);

} // namespace contfrac
