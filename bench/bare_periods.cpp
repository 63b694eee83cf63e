// bare_periods A B: the period of sqrt(N) for N = A..B in the bytes `contfrac sqrt A..B`
// writes, from a plain 64-bit P, Q loop and one output buffer.  No engine and no big integers:
// the yardstick the command's machine-word path is measured against.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Below this every quantity of the loop fits: a0 < 2^31, P_k <= a0, Q_k <= 2 a0,
// a_k Q_k <= 2 a0 and N - P^2 <= N.
constexpr std::uint64_t largest_n = std::uint64_t{1} << 62;

// The buffer is written out whenever less than margin bytes are free.  It is checked before
// each line and after each term, and between two checks at most a line's head and one term
// (two 20-digit numbers and their frame) or a term and the line's tail are put.
constexpr std::size_t buffer_size = std::size_t{1} << 20;
constexpr std::size_t margin = 128;

struct Out {
    std::vector<char> text = std::vector<char>(buffer_size);
    std::size_t used = 0;
    bool failed = false;
};

void flush(Out& out) {
    if (out.used != 0 && std::fwrite(out.text.data(), 1, out.used, stdout) != out.used)
        out.failed = true;
    out.used = 0;
}

void put(Out& out, std::string_view s) {
    std::memcpy(out.text.data() + out.used, s.data(), s.size());
    out.used += s.size();
}

// v right-aligned in width characters, wider as needed.
void put_number(Out& out, std::uint64_t v, std::size_t width = 0) {
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
    const auto length = static_cast<std::size_t>(r.ptr - digits);
    for (std::size_t i = length; i < width; ++i)
        out.text[out.used++] = ' ';
    put(out, std::string_view(digits, length));
}

std::uint64_t root_of(std::uint64_t n) {
    // The double is within one of the root for n <= 2^62; the two loops make it exact, and
    // (r + 1)^2 cannot overflow since r < 2^31.
    auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// sqrt(n) = [a0; (a1 ... aT)]: the complete quotient (P_k + sqrt n) / Q_k has
// a_k = floor((a0 + P_k) / Q_k), P_{k+1} = a_k Q_k - P_k, and from Q_{k+1} Q_k = n - P_{k+1}^2
// the division-free Q_{k+1} = Q_{k-1} + a_k (P_k - P_{k+1}).  The period ends at a_T = 2 a0.
void put_period(Out& out, std::uint64_t n) {
    if (out.used > buffer_size - margin) flush(out);
    const std::uint64_t a0 = root_of(n);
    put(out, "rac ");
    put_number(out, n, 2);
    put(out, " : ");
    put_number(out, a0);
    if (a0 * a0 == n) {
        put(out, "\n");
        return;
    }
    put(out, ", (");
    std::uint64_t p = a0;          // P_1
    std::uint64_t q = n - a0 * a0; // Q_1
    std::uint64_t q_before = 1;    // Q_0
    std::uint64_t period = 0;
    for (;;) {
        const std::uint64_t a = (a0 + p) / q;
        put(out, " ");
        put_number(out, a);
        ++period;
        if (out.used > buffer_size - margin) flush(out);
        if (a == 2 * a0) break;
        // P_{k+1} = a Q - P <= a0 and P_k - P_{k+1} may be negative: the update stays in
        // unsigned arithmetic modulo 2^64, whose result Q_{k+1} > 0 is the true value.
        const std::uint64_t p_next = a * q - p;
        const std::uint64_t q_next = q_before + a * (p - p_next);
        p = p_next;
        q_before = q;
        q = q_next;
    }
    put(out, " )  T=");
    put_number(out, period);
    put(out, "\n");
}

bool parse(const char* text, std::uint64_t& value) {
    const char* end = text + std::strlen(text);
    const std::from_chars_result r = std::from_chars(text, end, value);
    return r.ec == std::errc() && r.ptr == end && end != text;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (argc != 3 || !parse(argv[1], first) || !parse(argv[2], last) || first > last ||
        last >= largest_n) {
        std::fputs("usage: bare_periods A B  (0 <= A <= B < 2^62)\n", stderr);
        return 2;
    }
    Out out;
    for (std::uint64_t n = first;; ++n) {
        put_period(out, n);
        if (n == last) break;
    }
    flush(out);
    if (out.failed || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "bare_periods: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
