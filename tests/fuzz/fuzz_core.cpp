// libFuzzer target: the core's public functions on arbitrary arguments, checked against the
// invariants of what they compute and against reference recurrences in plain integers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "contfrac/convergents.hpp"
#include "contfrac/sqrt_expansion.hpp"
#include "tests/exact.hpp"

namespace {

using contfrac::max_capacity;

// Reads the input as consecutive 32-bit values, zero past its end.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;

    // Near the end of the input fewer than four bytes may be left: only those are copied and the
    // rest of v stays zero. Once size is 0 each further call returns 0, so a short input still
    // fills every argument.
    std::int32_t next() {
        std::uint32_t v = 0;
        const std::size_t take = std::min<std::size_t>(size, 4);
        std::memcpy(&v, data, take);
        data += take;
        size -= take;
        return static_cast<std::int32_t>(v);
    }
};

void require(bool condition) {
    if (!condition) std::abort();
}

using exact::isqrt;

// The capacity the core should settle on for any request: 0 or a negative becomes 1, anything
// above max_capacity becomes max_capacity.
std::int32_t clamp_capacity(std::int32_t capacity) {
    return std::clamp(capacity, std::int32_t{1}, max_capacity);
}

// Every entry held against the integer expansion.
void check_entries(const contfrac::SqrtExpansion& e) {
    // The count must be at least 1, since r.a[0] is read; check_expansion requires that before it
    // calls here.
    const auto count = static_cast<std::size_t>(e.count);
    const exact::Expansion r = exact::expansion(e.n, count);
    require(e.root == r.a[0]);
    for (std::size_t k = 0; k < count; ++k)
        require(e.terms[k] == r.a[k] && e.p[k] == r.p[k] && e.q[k] == r.q[k]);
}

void check_expansion(std::int32_t n, std::int32_t capacity, std::int32_t last) {
    contfrac::SqrtExpansion e = contfrac::expand_sqrt(n, capacity);
    require(e.n == n && e.capacity == clamp_capacity(capacity));
    require(e.count >= 1 && e.count <= e.capacity);
    const bool square = contfrac::is_perfect_square(n);
    // The test n >= 0 comes first so that isqrt is not called on a negative number.
    require(square == (n >= 0 && isqrt(n) * isqrt(n) == n));
    if (n < 1) {
        require(e.count == 1 && e.period == 0 && e.root == 0);
        return;
    }
    check_entries(e);
    if (square) require(e.count == 1 && e.period == 0);
    if (e.period > 0) {
        // For n = 7 the terms are 2; 1, 1, 1, 4: period 4, count 5, and terms[4] = 4 is twice the
        // root 2. No earlier term may equal 4, or the reported period would be too long.
        require(e.count == e.period + 1);
        const std::int32_t twice_root = 2 * e.root;
        for (std::int32_t k = 1; k < e.period; ++k)
            require(e.terms[static_cast<std::size_t>(k)] != twice_root);
        require(e.terms[static_cast<std::size_t>(e.period)] == twice_root);
    } else if (!square) {
        require(e.count == e.capacity); // the period did not end within the capacity
    }

    // extend_terms changes e in place, so the copy is what shows that the old entries and the
    // period survive.
    const contfrac::SqrtExpansion before = e;
    contfrac::extend_terms(e, last);
    require(e.period == before.period && e.count <= e.capacity && e.count >= before.count);
    // last is an index, not a count: with 5 terms held and capacity 100, last = 6 must give 7
    // terms, while with capacity 6 it gives 6. An expansion of a single term stays as it is.
    if (last < before.count || before.count < 2)
        require(e.count == before.count);
    else
        require(e.count == std::min(last, e.capacity - 1) + 1);
    for (std::size_t k = 0; k < static_cast<std::size_t>(before.count); ++k)
        require(e.terms[k] == before.terms[k] && e.p[k] == before.p[k] && e.q[k] == before.q[k]);
    check_entries(e);
}

void check_convergents(const std::vector<std::int32_t>& terms, std::int32_t last,
                       std::int32_t capacity) {
    const contfrac::Convergents c = contfrac::compute_convergents(terms, last, capacity);
    require(c.capacity == clamp_capacity(capacity));
    const std::int64_t held =
        std::min<std::int64_t>(static_cast<std::int64_t>(terms.size()), c.capacity);
    // The sum is taken in 64 bits, as last may be the largest 32-bit value. With 5 terms and
    // capacity 3, last = 9 gives 3 convergents, last = 1 gives 2, and a negative last gives none.
    require(c.count == std::clamp<std::int64_t>(std::int64_t{last} + 1, 0, held));
    // Arbitrary terms soon overflow 32 bits, so both sides are compared modulo 2^32, as unsigned
    // values.
    const exact::WrappedConvergents r = exact::convergents_modulo_2_32(
        std::span<const std::int32_t>(terms.data(), static_cast<std::size_t>(c.count)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.count); ++i)
        require(static_cast<std::uint32_t>(c.num[i]) == r.h[i] &&
                static_cast<std::uint32_t>(c.den[i]) == r.k[i]);
}

void check_pell_index(std::int32_t period, std::int32_t j) {
    const std::int32_t index = contfrac::pell_solution_index(period, j);
    if (period < 1 || j < 1) {
        require(index == -1);
        return;
    }
    // An odd period counts twice: period 4 with j = 1 gives index 3, period 5 with j = 2 gives 19.
    // The product stays below 2^63, and only its low 32 bits are compared.
    const std::uint64_t per_period = period % 2 == 0 ? 1 : 2;
    const std::uint64_t exact =
        per_period * static_cast<std::uint64_t>(j) * static_cast<std::uint64_t>(period) - 1;
    require(static_cast<std::uint32_t>(index) == static_cast<std::uint32_t>(exact));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::int32_t n = in.next();
    const std::int32_t capacity = in.next();
    const std::int32_t last = in.next();
    const std::int32_t convergents_last = in.next();
    const std::int32_t convergents_capacity = in.next();
    const std::int32_t period = in.next();
    const std::int32_t j = in.next();
    std::vector<std::int32_t> terms;
    // The size test ends the loop, because next() itself never signals the end.
    while (in.size > 0 && terms.size() < 1200)
        terms.push_back(in.next());

    check_expansion(n, capacity, last);
    // Small radicands, where periods end within the capacity, from the same bytes.
    check_expansion(static_cast<std::int32_t>(static_cast<std::uint32_t>(n) % 10000), capacity,
                    last);
    check_convergents(terms, convergents_last, convergents_capacity);
    check_pell_index(period, j);
    return 0;
}
