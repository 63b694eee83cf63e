// libFuzzer target: the values of pell --equals on arbitrary text.  The grammar is modelled
// here apart from the parser: the values it gives an accepted text must be the parser's, and
// printed as a list they must parse again to the same; a refused text must give a UsageError
// quoting the first bad item, or the whole text when it is the count that is wrong.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/arguments.hpp"
#include "command/equals_values.hpp"

namespace {

using contfrac::Integer;

void require(bool condition) {
    if (!condition) std::abort();
}

// '-'? digits+, read by GMP alone.
std::optional<Integer> integer_of(std::string_view s) {
    const std::string_view digits = !s.empty() && s.front() == '-' ? s.substr(1) : s;
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    Integer value(std::string(digits), 10);
    if (digits.size() < s.size()) value = -value;
    return value;
}

struct Model {
    std::vector<Integer> values;
    std::optional<std::string> refused; // the text the message quotes
};

Model model(std::string_view text) {
    Model m;
    Integer count = 0;
    const bool listed = text.find(',') != std::string_view::npos;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        const std::string_view item = text.substr(from, comma - from);
        if (listed && item.empty()) {
            m.refused = std::string(text);
            return m;
        }
        const std::size_t dots = item.find("..");
        std::optional<Integer> first, last;
        if (dots == std::string_view::npos) {
            first = last = integer_of(item);
            if (!first || *first == 0) {
                m.refused = std::string(item);
                return m;
            }
        } else {
            first = integer_of(item.substr(0, dots));
            last = integer_of(item.substr(dots + 2));
            if (!first || !last || *first > *last || (*first == 0 && *last == 0)) {
                m.refused = std::string(item);
                return m;
            }
        }
        count += *last - *first + 1 - (*first <= 0 && *last >= 0 ? 1 : 0);
        if (count > contfrac::max_equals_values) {
            m.refused = std::string(text);
            return m;
        }
        for (Integer k = *first; k <= *last; ++k)
            if (k != 0) m.values.push_back(k);
        if (comma == std::string_view::npos) return m;
        from = comma + 1;
    }
}

std::string printed(const std::vector<Integer>& values) {
    std::string s;
    for (const Integer& k : values)
        s += (s.empty() ? "" : ",") + k.get_str();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Model expected = model(text);
    try {
        const std::vector<Integer> values = contfrac::parse_equals_values(text);
        require(!expected.refused);
        require(values == expected.values);
        require(contfrac::parse_equals_values(printed(values)) == values);
    } catch (const contfrac::UsageError& e) {
        require(expected.refused.has_value());
        const std::string quoted = ": " + contfrac::quoted_argument(*expected.refused);
        require(e.message.rfind("--equals ", 0) == 0);
        require(e.message.size() > quoted.size());
        require(e.message.compare(e.message.size() - quoted.size(), quoted.size(), quoted) == 0);
    }
    return 0;
}
