#pragma once

// The bodies of the server's answers: their content types, and a refusal as its status and
// one line {"error": why} of JSON, with "limit" when a limit stopped the work.

#include <cstdint>
#include <string>
#include <string_view>

namespace httplib {
struct Response;
}

namespace contfrac {

inline constexpr const char* ndjson = "application/x-ndjson; charset=utf-8";
inline constexpr const char* json = "application/json; charset=utf-8";

// A JSON string of text: quotes, backslashes and control characters escaped, and each byte
// that is no part of valid UTF-8 replaced by U+FFFD, so that the line always parses.
std::string json_string(std::string_view text);

// {"error": why} as one line, with "limit" when a limit stopped the work.
std::string error_line(std::string_view why, std::string_view limit = {});

// The status, and error_line as the body.
void refuse(httplib::Response& res, int status, std::string_view why, std::string_view limit = {});

// "1 GiB", "512 MiB", or bytes.
std::string bytes_text(std::uint64_t bytes);

} // namespace contfrac
