#pragma once

// 32-bit two's-complement arithmetic modulo 2^32, done in unsigned integers so that no
// signed overflow can occur; the conversion back is modular since C++20.

#include <cstdint>

namespace contfrac::detail {

constexpr std::uint32_t bits(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}
constexpr std::int32_t wrap(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

constexpr std::int32_t add(std::int32_t a, std::int32_t b) {
    return wrap(bits(a) + bits(b));
}
constexpr std::int32_t sub(std::int32_t a, std::int32_t b) {
    return wrap(bits(a) - bits(b));
}
constexpr std::int32_t mul(std::int32_t a, std::int32_t b) {
    return wrap(bits(a) * bits(b));
}

} // namespace contfrac::detail
