// libFuzzer target of the expression language: a text that parses prints back and parses to
// the same tree; any other text fails with ExpressionError alone, never another exception, and
// its message is UTF-8.
// The first byte chooses whether the variable x is allowed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/reals/expression.hpp"

namespace {

// Whether the text holds an exponent from 10^4 to 10^8, which parses to a number of up to 10^8
// digits: valid, but far too slow for the fuzzer.  Larger ones fail at once and are kept.
bool has_slow_exponent(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != 'e' && text[i] != 'E') continue;
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        std::uint64_t value = 0;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
            value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[j] - '0'),
                                            std::uint64_t{1} << 40);
        if (value >= 10'000 && value <= 100'000'000) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const contfrac::Variable variable =
        (data[0] & 1) != 0 ? contfrac::Variable::x : contfrac::Variable::none;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (has_slow_exponent(text)) return 0;
    contfrac::Expression tree;
    try {
        tree = contfrac::parse_expression(text, variable);
    } catch (const contfrac::ExpressionError& e) {
        if (e.message.empty()) std::abort();
        // The message names a character as itself, never a piece of one: it is UTF-8 whatever
        // the text was.
        for (std::size_t i = 0; i < e.message.size();) {
            const std::size_t length = contfrac::utf8_length(e.message, i);
            if (length == 0) std::abort();
            i += length;
        }
        return 0;
    }
    if (tree.nodes.empty()) std::abort();
    const std::string printed = contfrac::print_expression(tree);
    try {
        if (!(contfrac::parse_expression(printed, variable) == tree)) std::abort();
    } catch (const contfrac::ExpressionError&) {
        std::abort(); // the printed form must parse
    }
    return 0;
}
