// libFuzzer target of the equation's reader: a text that parses writes back and parses to the
// same coefficients; any other text fails with EquationError alone, never another exception,
// and its message is not empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/diophantine/equation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    contfrac::QuadraticEquation q;
    try {
        q = contfrac::parse_equation(text);
    } catch (const contfrac::EquationError& e) {
        if (e.message.empty()) std::abort();
        return 0;
    }
    const std::string written = contfrac::equation_text(q);
    try {
        if (!(contfrac::parse_equation(written) == q)) std::abort();
    } catch (const contfrac::EquationError&) {
        std::abort(); // the written form must parse
    }
    return 0;
}
