// libFuzzer target: an amount of memory as typed for --memory-limit.  An accepted text is
// digits and a unit whose value, recomputed here in 128 bits, is the parser's; a refused one
// gives a UsageError naming the option.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "command/arguments.hpp"
#include "command/byte_size.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::uint64_t bytes = contfrac::parse_byte_size(text, "--memory-limit");
        unsigned __int128 value = 0;
        std::size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        require(i > 0 && value > 0);
        if (i < text.size()) {
            const char unit = text[i];
            const int shift = unit == 'K' || unit == 'k'   ? 10
                              : unit == 'M' || unit == 'm' ? 20
                              : unit == 'G' || unit == 'g' ? 30
                                                           : 40;
            require(unit == 'T' || unit == 't' || shift < 40);
            value <<= shift;
            const std::string_view rest = text.substr(i + 1);
            require(rest.empty() || rest == "B" || rest == "iB");
        }
        require(value == bytes);
    } catch (const contfrac::UsageError& e) {
        require(e.message.starts_with("--memory-limit "));
    }
    return 0;
}
