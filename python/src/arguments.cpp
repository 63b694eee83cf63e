/*
 * Turns Python arguments into engine values and refuses work too large for memory before it
 * starts. Refused arguments raise ValueError with the value put through quoted, so messages stay
 * short, while the memory checks compare an estimate with usable_bytes and throw MemoryFailure.
 */
#include "arguments.hpp"

#include <climits>
#include <optional>

#include "engine/integers/memory.hpp"
#include "integers.hpp"
#include "work.hpp"

namespace py = pybind11;

namespace contfrac {
namespace {

// Bytes in GB of 10^9, rounded down to a tenth, as the command writes them.
std::string gigabytes(std::uint64_t bytes) {
    const std::uint64_t tenths = bytes / 100000000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

bool is_square(const Integer& n) {
    return mpz_perfect_square_p(n.get_mpz_t()) != 0;
}

} // namespace

std::uint64_t usable_bytes() {
    // Measured on the first call and kept, so later checks ignore changes in free memory.
    static const std::uint64_t bytes = usable_memory();
    return bytes;
}

std::string quoted(const std::string& text) {
    constexpr std::size_t shown = 60;
    if (text.size() <= shown) return "'" + text + "'";
    // 57 characters and the dots keep the quoted text at 60.
    return "'" + text.substr(0, shown - 3) + "...'";
}

std::string quoted(const Integer& value) {
    const std::size_t bits = mpz_sizeinbase(value.get_mpz_t(), 2);
    // Checked before get_str, so a huge value is never converted to decimal just to be cut.
    if (bits > 4096) return "'an integer of " + std::to_string(bits) + " bits'";
    return quoted(value.get_str());
}

void check_fits(const std::string& work, std::uint64_t bytes) {
    if (bytes > usable_bytes())
        throw MemoryFailure{work + " needs more than " + gigabytes(bytes) + " of memory"};
}

void check_terms_fit(const std::string& work, std::uint64_t count) {
    // Saturates instead of wrapping, since a wrapped product could look small and pass.
    check_fits(work,
               count > UINT64_MAX / python_term_bytes ? UINT64_MAX : count * python_term_bytes);
}

Kind kind_from_name(const std::string& name) {
    if (const std::optional<Kind> kind = kind_named(name)) return *kind;
    throw py::value_error("kind must be one of " + std::string(kind_list) + ": " + quoted(name));
}

Integer radicand(py::handle value) {
    Integer n = integer_from_python(value);
    if (sgn(n) < 0) throw py::value_error("a sign where none belongs: " + quoted(n));
    return n;
}

Integer non_square_radicand(py::handle value) {
    Integer n = radicand(value);
    // 0 and 1 count as squares, so the least value accepted is 2.
    if (is_square(n))
        throw py::value_error("N is a square, which pell does not take: " + quoted(n));
    return n;
}

std::uint64_t count_from_python(py::handle value, const std::string& name) {
    const Integer count = integer_from_python(value);
    // Tested before the upper limit, as a negative count also fails fits_ulong_p and would be
    // called too large.
    if (count < 1) throw py::value_error(name + " must be at least 1: " + quoted(count));
    if (!count.fits_ulong_p()) throw py::value_error(name + " is too large: " + quoted(count));
    return count.get_ui();
}

bool below_bits(const Integer& n, std::size_t bits) {
    // The sign is ignored: with 10 bits, 1023 and -1023 pass and 1024 does not. GMP gives 0 a size
    // of 1, hence its own test.
    return mpz_sizeinbase(n.get_mpz_t(), 2) <= bits || sgn(n) == 0;
}

} // namespace contfrac
