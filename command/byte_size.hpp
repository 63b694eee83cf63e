#pragma once

// An amount of memory as a user types it: digits and an optional unit, K, M, G or T
// (powers of 1024, with or without "iB"), or bytes alone: "512M", "1GiB", "1073741824".

#include <cstdint>
#include <string_view>

namespace contfrac {

// The bytes text gives, within 64 bits and at least 1; a UsageError naming option otherwise.
std::uint64_t parse_byte_size(std::string_view text, std::string_view option);

} // namespace contfrac
