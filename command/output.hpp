#pragma once

// Output of the contfrac command: text gathered in a buffer and written to a file descriptor
// in large blocks, or kept in memory for a worker thread whose text is written later.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "engine/integers/integer.hpp"
#include "engine/pell/pell.hpp"
#include "engine/reals/quadratic_irrational.hpp"

namespace contfrac {

struct Output {
    int fd = -1;        // where flush writes; -1 keeps the text in memory
    std::string buffer; // buffer[0, used) is the text not yet written, the rest room
    std::size_t used = 0;
    int error = 0; // errno of the first failed write; later writes are dropped
    // For text kept in memory: called with each large block, which it may take away.
    std::function<void(Output& out)> drain;
};

// Room for at least n more bytes at buffer.data() + used.
void grow(Output& out, std::size_t n);

inline char* room(Output& out, std::size_t n) {
    if (out.buffer.size() - out.used < n) grow(out, n);
    return out.buffer.data() + out.used;
}

// The text held, taken out of the buffer.
std::string take_text(Output& out);

// Writes what the buffer holds when fd >= 0 (all of it, or until a write fails).
void flush(Output& out);

// Flushes or drains once the buffer holds a large block, so a long answer streams.
inline void flush_if_full(Output& out) {
    constexpr std::size_t block = std::size_t{1} << 20;
    if (out.used < block) return;
    if (out.fd >= 0)
        flush(out);
    else if (out.drain)
        out.drain(out);
}

// Thrown out of a long answer once a write has failed, so that the rest of it is not
// computed for nothing; run_contfrac reports the failure.
struct OutputFailed {};

// flush_if_full, then OutputFailed if a write has failed.  Only where out writes to a file:
// text kept in memory never fails.
inline void flush_or_stop(Output& out) {
    flush_if_full(out);
    if (out.error != 0) throw OutputFailed{};
}

inline void put(Output& out, std::string_view s) {
    std::memcpy(room(out, s.size()), s.data(), s.size());
    out.used += s.size();
}

inline void put(Output& out, char c) {
    *room(out, 1) = c;
    ++out.used;
}

// "00" "01" ... "99": two digits a step halves the divisions.
inline constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The decimal digits of v.  Inline, straight into the buffer: the periods of sqrt write
// hundreds of millions of terms.
inline void put_word(Output& out, std::uint64_t v) {
    std::size_t length = 1;
    for (std::uint64_t rest = v; rest >= 10; rest /= 10)
        ++length;
    char* end = room(out, 20) + length; // 2^64 - 1 has 20 digits
    out.used += length;
    while (v >= 100) {
        const std::size_t pair = 2 * static_cast<std::size_t>(v % 100);
        v /= 100;
        *--end = digit_pairs[pair + 1];
        *--end = digit_pairs[pair];
    }
    if (v >= 10) {
        const std::size_t pair = 2 * static_cast<std::size_t>(v);
        *--end = digit_pairs[pair + 1];
        *--end = digit_pairs[pair];
    } else {
        *--end = static_cast<char>('0' + v);
    }
}

// The decimal digits of v, with a '-' when negative.
void put_integer(Output& out, const Integer& v);

// The same on up to threads threads, for integers of millions of digits, such as x and y of
// one answer, which share a table of powers of ten.
void put_integer(Output& out, const Integer& v, unsigned threads);

// Appends the text other holds, without a copy where out writes to a file.
void put_output(Output& out, Output& other);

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
// The same, a long one converted on up to threads threads.
void put_json_integer(Output& out, const Integer& v, unsigned threads);
void put_json_integer(Output& out, std::uint64_t v);

// A JSON string, quoted and escaped.
void put_json_string(Output& out, std::string_view s);

// {"p":…,"b":…,"d":…,"q":…}: the number (p + b sqrt d) / q.
void put_json_value(Output& out, const QuadraticIrrational& x);

// A solution of x^2 - N y^2 = k as "x   y", and as {"x":…,"y":…}; with threads, long x and y
// are converted to decimal on up to that many, side by side in the text.  Either way they
// share one table of powers of ten.
void put_pair(Output& out, const PellSolution& s, unsigned threads = 1);
void put_json_solution(Output& out, const PellSolution& s, unsigned threads = 1);

} // namespace contfrac
