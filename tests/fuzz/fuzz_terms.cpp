// libFuzzer target: the reader of written continued fractions on arbitrary text.  A text it
// accepts prints in the bracket form, which reads back to the same expansion with every term
// after the first positive and the period non-empty if present; a text it refuses throws its
// own error and nothing else.  A short one's exact value expands, by its reduced complete
// quotients, into terms of the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/expansions/written_expansion.hpp"

namespace {

bool well_formed(const contfrac::WrittenExpansion& x) {
    for (std::size_t i = 1; i < x.preperiod.size(); ++i)
        if (x.preperiod[i] <= 0) return false;
    for (const contfrac::Integer& b : x.period)
        if (b <= 0) return false;
    return !x.preperiod.empty() || !x.period.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    contfrac::WrittenExpansion parsed;
    try {
        parsed = contfrac::parse_written_expansion(text);
    } catch (const contfrac::WrittenExpansionError& e) {
        if (e.message.empty()) std::abort();
        return 0;
    }
    if (!well_formed(parsed)) std::abort();
    if (contfrac::parse_written_expansion(contfrac::print_written_expansion(parsed)) != parsed)
        std::abort();
    // Short texts keep the discriminant small enough to factor at once.
    if (size <= 48) {
        const contfrac::QuadraticIrrational x = contfrac::expansion_value(parsed);
        const contfrac::PeriodicTerms terms = contfrac::periodic_terms(x);
        if (contfrac::expansion_value({terms.preperiod, terms.period}) != x) std::abort();
    }
    return 0;
}
