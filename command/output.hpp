#pragma once

// Output of the contfrac command: text gathered in a buffer and written to a file descriptor
// in large blocks, or kept in memory for a worker thread whose text is written later.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/integer.hpp"

namespace contfrac {

struct Output {
    int fd = -1;      // where flush writes; -1 keeps the text in memory
    std::string text; // bytes not yet written
    int error = 0;    // errno of the first failed write; later writes are dropped
};

// Writes what text holds when fd >= 0 (all of it, or until a write fails).
void flush(Output& out);

// Flushes once the buffer holds a large block, so a long answer streams.
inline void flush_if_full(Output& out) {
    constexpr std::size_t block = std::size_t{1} << 20;
    if (out.fd >= 0 && out.text.size() >= block) flush(out);
}

inline void put(Output& out, std::string_view s) {
    out.text.append(s);
}

inline void put(Output& out, char c) {
    out.text.push_back(c);
}

// The decimal digits of v.
void put_word(Output& out, std::uint64_t v);

// The decimal digits of v, with a '-' when negative.
void put_integer(Output& out, const Integer& v);

// The decimal digits of a machine-word term or of a big one.
inline void put_term(Output& out, std::uint64_t v) {
    put_word(out, v);
}
inline void put_term(Output& out, const Integer& v) {
    put_integer(out, v);
}

// v right-aligned in width characters, wider as needed.
void put_padded(Output& out, const Integer& v, std::size_t width);

// A JSON integer: a number while |v| <= 2^53, which every parser reads exactly, beyond that a
// string of decimal digits.
void put_json_integer(Output& out, const Integer& v);
void put_json_integer(Output& out, std::uint64_t v);

// A JSON string, quoted and escaped.
void put_json_string(Output& out, std::string_view s);

} // namespace contfrac
