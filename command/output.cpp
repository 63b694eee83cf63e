#include "command/output.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace contfrac {
namespace {

constexpr std::uint64_t json_exact_limit = std::uint64_t{1} << 53;

// "00" "01" ... "99": two digits a step halves the divisions.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

} // namespace

void flush(Output& out) {
    if (out.fd < 0) return;
    const char* data = out.text.data();
    std::size_t left = out.error == 0 ? out.text.size() : 0;
    while (left > 0) {
        const ssize_t written = ::write(out.fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    out.text.clear();
}

void put_word(Output& out, std::uint64_t v) {
    std::array<char, 20> digits; // 2^64 - 1 has 20
    std::size_t at = digits.size();
    while (v >= 100) {
        const std::size_t pair = 2 * static_cast<std::size_t>(v % 100);
        v /= 100;
        digits[--at] = digit_pairs[pair + 1];
        digits[--at] = digit_pairs[pair];
    }
    if (v >= 10) {
        const std::size_t pair = 2 * static_cast<std::size_t>(v);
        digits[--at] = digit_pairs[pair + 1];
        digits[--at] = digit_pairs[pair];
    } else {
        digits[--at] = static_cast<char>('0' + v);
    }
    out.text.append(digits.data() + at, digits.size() - at);
}

void put_integer(Output& out, const Integer& v) {
    if (v.fits_ulong_p()) {
        put_word(out, v.get_ui());
        return;
    }
    // mpz_sizeinbase may exceed the digit count by one; room for the sign and the NUL too.
    const std::size_t start = out.text.size();
    out.text.resize(start + mpz_sizeinbase(v.get_mpz_t(), 10) + 2);
    mpz_get_str(out.text.data() + start, 10, v.get_mpz_t());
    out.text.resize(start + std::strlen(out.text.data() + start));
}

void put_padded(Output& out, const Integer& v, std::size_t width) {
    const std::size_t start = out.text.size();
    put_integer(out, v);
    const std::size_t length = out.text.size() - start;
    if (length < width) out.text.insert(start, width - length, ' ');
}

void put_json_integer(Output& out, const Integer& v) {
    if (abs(v) <= json_exact_limit) {
        put_integer(out, v);
        return;
    }
    put(out, '"');
    put_integer(out, v);
    put(out, '"');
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

} // namespace contfrac
