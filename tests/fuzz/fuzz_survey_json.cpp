// libFuzzer target: the summary of a survey as JSON.  Whatever the bytes, the parser returns a
// summary or throws SurveyError; a summary it returns is written back to text it reads as the
// same summary, and that text is written again byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/survey/survey.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    contfrac::Survey s;
    try {
        s = contfrac::parse_survey_json(text);
    } catch (const contfrac::SurveyError&) {
        return 0;
    }
    const std::string written = contfrac::survey_json(s);
    const contfrac::Survey again = contfrac::parse_survey_json(written);
    require(again == s);
    require(contfrac::survey_json(again) == written);
    return 0;
}
