// libFuzzer target of the reader of rules: a text that parses prints back and parses to the
// same polynomial; any other text fails with RuleError alone, with a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/generalized/rule.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    contfrac::RulePolynomial p;
    try {
        p = contfrac::parse_rule_polynomial(text);
    } catch (const contfrac::RuleError& e) {
        if (e.message.empty()) std::abort();
        return 0;
    }
    if (contfrac::degree(p) > contfrac::max_rule_degree) std::abort();
    const std::string printed = contfrac::print_rule_polynomial(p);
    try {
        if (!(contfrac::parse_rule_polynomial(printed) == p)) std::abort();
    } catch (const contfrac::RuleError&) {
        std::abort(); // the printed form must parse
    }
    return 0;
}
