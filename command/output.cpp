#include "command/output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace contfrac {
namespace {

constexpr std::uint64_t json_exact_limit = std::uint64_t{1} << 53;

} // namespace

void grow(Output& out, std::size_t n) {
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
    std::size_t left = out.error == 0 ? out.used : 0;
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

namespace {

// Below this many limbs one thread converts faster than a split does.
constexpr std::size_t split_limbs = 8000;

// Writes 0 <= v < 10^width at dst as exactly width digits, leading zeros first.  The halves
// v = q 10^k + r are converted side by side, r on a new thread, each into its own place.
void write_digits(char* dst, std::size_t width, const Integer& v, unsigned threads) {
    if (threads < 2 || mpz_size(v.get_mpz_t()) < split_limbs) {
        const std::string digits = v.get_str(); // a temporary: mpz_get_str ends in a NUL
        std::copy(digits.begin(), digits.end(), std::fill_n(dst, width - digits.size(), '0'));
        return;
    }
    const std::size_t k = width / 2;
    Integer q, r;
    {
        Integer power;
        mpz_ui_pow_ui(power.get_mpz_t(), 10, k);
        mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), v.get_mpz_t(), power.get_mpz_t());
    }
    const unsigned half = threads / 2;
    const std::jthread other([&] { write_digits(dst + (width - k), k, r, half); });
    write_digits(dst, width - k, q, threads - half);
}

} // namespace

void put_integer(Output& out, const Integer& v, unsigned threads) {
    if (threads < 2 || mpz_size(v.get_mpz_t()) < split_limbs) {
        put_integer(out, v);
        return;
    }
    if (v < 0) put(out, '-');
    const Integer magnitude = abs(v);
    // v < 10^width, with width the digit count or one more, which shows as a leading zero.
    const std::size_t width = mpz_sizeinbase(magnitude.get_mpz_t(), 10);
    char* at = room(out, width);
    write_digits(at, width, magnitude, threads);
    const std::size_t zero = at[0] == '0' ? 1 : 0;
    std::memmove(at, at + zero, width - zero);
    out.used += width - zero;
}

void put_output(Output& out, Output& other) {
    if (out.fd < 0) {
        put(out, std::string_view(other.buffer.data(), other.used));
        return;
    }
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
    char* at = room(out, width - length) - length; // the digits just written
    std::memmove(at + (width - length), at, length);
    std::memset(at, ' ', width - length);
    out.used += width - length;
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
