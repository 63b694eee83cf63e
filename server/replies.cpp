/*
 * Builds the JSON text of refusals and the wording of byte sizes. A refusal runs from refuse
 * through error_line to json_string, which escapes whatever the message quotes from a request, so
 * the body stays one valid line.
 */
#include "server/replies.hpp"

#include <string>
#include <utility>

#include <httplib.h>

namespace contfrac {

std::string json_string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string s = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '"' || byte == '\\') {
                s += '\\';
                s += static_cast<char>(byte);
            } else if (byte < 0x20) {
                s += "\\u00";
                s += hex[byte >> 4];
                s += hex[byte & 15];
            } else {
                s += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte (RFC 3629): no
        // overlong form, no surrogate, nothing beyond U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (byte >= 0xc2 && byte <= 0xdf) {
            length = 2;
        } else if (byte >= 0xe0 && byte <= 0xef) {
            length = 3;
            if (byte == 0xe0) low = 0xa0;
            if (byte == 0xed) high = 0x9f;
        } else if (byte >= 0xf0 && byte <= 0xf4) {
            length = 4;
            if (byte == 0xf0) low = 0x90;
            if (byte == 0xf4) high = 0x8f;
        }
        // A length of 0 means the byte cannot start a sequence. The size test comes first so that
        // the loop below never reads past a sequence cut short by the end.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xbf;
        }
        if (valid) {
            s.append(text.substr(i, length));
            i += length;
        } else {
            s += "\\ufffd";
            // Steps over one byte only, so a valid character after a broken sequence survives: e2
            // 82 41 gives two replacements, then "A".
            ++i;
        }
    }
    s += '"';
    return s;
}

std::string error_line(std::string_view why, std::string_view limit) {
    std::string line = "{\"error\":" + json_string(why);
    if (!limit.empty()) line += ",\"limit\":" + json_string(limit);
    return line + "}\n";
}

void refuse(httplib::Response& res, int status, std::string_view why, std::string_view limit) {
    res.status = status;
    res.set_content(error_line(why, limit), json);
}

// Takes the largest unit that divides the count exactly, so nothing is rounded: 1.5 GiB reads
// "1536 MiB", and 1500 stays "1500 bytes". The lower bound keeps 0, which every unit divides, from
// reading "0 GiB".
std::string bytes_text(std::uint64_t bytes) {
    for (const auto& [shift, unit] :
         {std::pair<int, const char*>{30, "GiB"}, {20, "MiB"}, {10, "KiB"}})
        if (bytes >= (std::uint64_t{1} << shift) && bytes % (std::uint64_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + " " + unit;
    return std::to_string(bytes) + " bytes";
}

} // namespace contfrac
