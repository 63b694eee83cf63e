/*
 * Gathers text in a growing buffer and writes it out, with integers, JSON and Pell solutions
 * formatted on top of that. Each writer asks for room first, writes at the end of the used part
 * and then moves used on. An address into the buffer holds only until the next request for room,
 * which may move it. A failed write is remembered in the Output and later text is dropped at the
 * flush.
 */
#include "command/output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "engine/integers/decimal.hpp"

namespace contfrac {
namespace {

constexpr std::uint64_t json_exact_limit = std::uint64_t{1} << 53;

} // namespace

void grow(Output& out, std::size_t n) {
    // Doubling keeps the copying in proportion to the text written; used + n covers a single
    // request larger than that.
    out.buffer.resize(std::max(2 * out.buffer.size(), std::max<std::size_t>(out.used + n, 4096)));
}

std::string take_text(Output& out) {
    out.buffer.resize(out.used);
    out.used = 0;
    return std::move(out.buffer);
}

void flush(Output& out) {
    if (out.fd < 0) return;
    const char* data = out.buffer.data();
    // After a failed write nothing more is sent, but used is still reset below, so the buffer does
    // not grow.
    std::size_t left = out.error == 0 ? out.used : 0;
    while (left > 0) {
        const ssize_t written = ::write(out.fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            break;
        }
        // A write may take only part of the text; the rest goes in the next round.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    out.used = 0;
}

void put_integer(Output& out, const Integer& v) {
    if (v.fits_ulong_p()) {
        put_word(out, v.get_ui());
        return;
    }
    // mpz_sizeinbase may exceed the digit count by one; room for the sign and the NUL too.
    char* at = room(out, mpz_sizeinbase(v.get_mpz_t(), 10) + 2);
    mpz_get_str(at, 10, v.get_mpz_t());
    out.used += std::strlen(at);
}

void put_integer(Output& out, const Integer& v, unsigned threads) {
    out.used += write_decimal(room(out, decimal_room(v)), v, threads);
}

void put_output(Output& out, Output& other) {
    if (out.fd < 0) {
        put(out, std::string_view(other.buffer.data(), other.used));
        return;
    }
    // The text already held must go out first to keep the order. After the swap and second flush,
    // other is left empty with the old buffer.
    flush(out);
    std::swap(out.buffer, other.buffer);
    std::swap(out.used, other.used);
    flush(out);
}

void put_padded(Output& out, const Integer& v, std::size_t width) {
    const std::size_t start = out.used;
    put_integer(out, v);
    const std::size_t length = out.used - start;
    if (length >= width) return;
    // The address is taken after room, which may have moved the digits. For 7 in width 2 the digit
    // shifts by one and a space takes its place.
    char* at = room(out, width - length) - length; // the digits just written
    std::memmove(at + (width - length), at, length);
    std::memset(at, ' ', width - length);
    out.used += width - length;
}

void put_json_integer(Output& out, const Integer& v) {
    // 2^53 itself stays a number; 2^53 + 1 and -(2^53 + 1) are quoted.
    const bool quoted = abs(v) > json_exact_limit;
    if (quoted) put(out, '"');
    put_integer(out, v);
    if (quoted) put(out, '"');
}

void put_json_integer(Output& out, const Integer& v, unsigned threads) {
    const bool quoted = abs(v) > json_exact_limit;
    if (quoted) put(out, '"');
    put_integer(out, v, threads);
    if (quoted) put(out, '"');
}

void put_json_integer(Output& out, std::uint64_t v) {
    if (v <= json_exact_limit) {
        put_word(out, v);
        return;
    }
    put(out, '"');
    put_word(out, v);
    put(out, '"');
}

void put_json_string(Output& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    put(out, '"');
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            put(out, '\\');
            put(out, c);
        } else if (byte < 0x20) {
            put(out, "\\u00");
            put(out, hex[byte >> 4]);
            put(out, hex[byte & 15]);
        } else {
            put(out, c);
        }
    }
    put(out, '"');
}

void put_json_value(Output& out, const QuadraticIrrational& x) {
    put(out, "{\"p\":");
    put_json_integer(out, x.p);
    put(out, ",\"b\":");
    put_json_integer(out, x.b);
    put(out, ",\"d\":");
    put_json_integer(out, x.d);
    put(out, ",\"q\":");
    put_json_integer(out, x.q);
    put(out, '}');
}

void put_pair(Output& out, const PellSolution& s, unsigned threads) {
    if (threads < 2) {
        put_integer(out, s.x, 1);
        put(out, "   ");
        put_integer(out, s.y, 1);
        return;
    }
    Output y;
    {
        // The jthread joins at the end of this block, so y is complete before it is appended. Of 5
        // threads, 2 go to y and 3 to x.
        const std::jthread other([&] { put_integer(y, s.y, threads / 2); });
        put_integer(out, s.x, threads - threads / 2);
    }
    put(out, "   ");
    put_output(out, y);
}

void put_json_solution(Output& out, const PellSolution& s, unsigned threads) {
    put(out, "{\"x\":");
    put_json_integer(out, s.x, threads);
    put(out, ",\"y\":");
    put_json_integer(out, s.y, threads);
    put(out, '}');
}

} // namespace contfrac
