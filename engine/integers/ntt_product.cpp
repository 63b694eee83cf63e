#include "engine/integers/ntt_product.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CONTFRAC_NTT_X86 1
#include <immintrin.h>
#endif

namespace contfrac {
namespace {

using Word = std::uint64_t;
__extension__ using Word128 = unsigned __int128;

// Storage aligned for whole vectors and cache lines, left uninitialised.  Large blocks are
// kept, up to pool_bytes in all, for the next products: fresh memory from the system costs a
// page fault and the zeroing of each page, a fifth of the time of a Pell solution otherwise.
// Sizes are rounded up to 2^k or 3 2^(k-1) bytes, so that blocks come back in few sizes.
constexpr std::size_t pooled_bytes = std::size_t{1} << 18;
constexpr std::size_t pool_bytes = std::size_t{32} << 20;

struct Pool {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, void*>> blocks;
    std::size_t kept = 0;
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
        for (const auto& [bytes, p] : blocks)
            ::operator delete (p, std::align_val_t{64});
    }
};

Pool& pool() {
    static Pool kept;
    return kept;
}

std::size_t rounded_bytes(std::size_t bytes) {
    if (bytes < pooled_bytes) return bytes;
    std::size_t power = pooled_bytes;
    while (power < bytes)
        power *= 2;
    return power / 4 * 3 >= bytes ? power / 4 * 3 : power;
}

void* take_block(std::size_t bytes) {
    if (bytes >= pooled_bytes) {
        Pool& p = pool();
        const std::lock_guard<std::mutex> lock(p.mutex);
        for (auto it = p.blocks.begin(); it != p.blocks.end(); ++it)
            if (it->first == bytes) {
                void* block = it->second;
                p.kept -= bytes;
                p.blocks.erase(it);
                return block;
            }
    }
    return ::operator new (bytes, std::align_val_t{64});
}

void give_block(void* block, std::size_t bytes) {
    if (bytes >= pooled_bytes) {
        Pool& p = pool();
        const std::lock_guard<std::mutex> lock(p.mutex);
        if (p.kept + bytes <= pool_bytes) {
            p.blocks.emplace_back(bytes, block);
            p.kept += bytes;
            return;
        }
    }
    ::operator delete (block, std::align_val_t{64});
}

struct AlignedDelete {
    std::size_t bytes = 0;
    void operator()(void* p) const { give_block(p, bytes); }
};
template <class T>
using Buffer = std::unique_ptr<T[], AlignedDelete>;
template <class T>
Buffer<T> allocate(std::size_t n) {
    const std::size_t bytes = rounded_bytes(std::max<std::size_t>(n, 1) * sizeof(T));
    return Buffer<T>(static_cast<T*>(take_block(bytes)), AlignedDelete{bytes});
}

Word mul_mod(Word a, Word b, Word p) {
    return static_cast<Word>(Word128{a} * b % p);
}

Word pow_mod(Word a, Word e, Word p) {
    Word r = 1;
    for (; e != 0; e >>= 1, a = mul_mod(a, a, p))
        if ((e & 1) != 0) r = mul_mod(r, a, p);
    return r;
}

Word inverse_mod(Word a, Word p) {
    return pow_mod(a, p - 2, p);
}

// Three primes k 2^s + 1, in decreasing order and within a factor 2 of one another, with a
// generator of the multiplicative group of each: the largest power-of-two transform is 2^s.
struct Primes {
    std::array<Word, 3> p;
    std::array<Word, 3> generator;
};
// Below 2^62, so that sums of two residues and the lazy differences fit in a word.
constexpr Primes portable_primes{{0x3fffffa000000001, 0x3fffff3000000001, 0x3ffffd2000000001},
                                 {3, 5, 13}};
// Below 2^50, so that a product of two residues is rounded to a double with an error far
// below the prime: its quotient by p, rounded, is off by less than one.
constexpr Primes vector_primes{{0x3fff300000001, 0x3ffed00000001, 0x3ffeb00000001}, {5, 7, 3}};

// A root of unity of order 2^e modulo p.
Word root_of_unity(Word p, Word generator, unsigned e) {
    return pow_mod(generator, (p - 1) >> e, p);
}

// floor(log2(p0 p1 p2)).
unsigned floor_log2_product(const Primes& primes) {
    const Word128 p01 = Word128{primes.p[0]} * primes.p[1];
    const Word128 low = static_cast<Word>(p01) * Word128{primes.p[2]};
    const Word128 high = static_cast<Word>(p01 >> 64) * Word128{primes.p[2]} + (low >> 64);
    const Word top = static_cast<Word>(high >> 64);
    return 128 + 63 - static_cast<unsigned>(__builtin_clzll(top));
}

// The coefficients: pieces of `bits` bits of each operand.  A coefficient of the product is a
// sum of at most min(a_count, b_count) products of two pieces, and stays below the product of
// the primes.  The product is computed modulo a polynomial of degree `length`, above its
// degree: X^length - 1 for a power of two, and for length = 3h, h a power of two, the
// product (X^2h - 1)(X^h - i), i^2 = -1, two transforms of 2h and h terms, so that the cost
// grows by halves and not by doubling.
struct Plan {
    unsigned bits;
    std::size_t a_count;
    std::size_t b_count;
    std::size_t length;
    bool three_halves;
};

unsigned ceil_log2(std::size_t n) {
    return n <= 1 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(n - 1));
}

Plan make_plan(std::size_t an, std::size_t bn, unsigned log2_primes) {
    Plan plan{64, an, bn, 0, false};
    for (;; --plan.bits) {
        plan.a_count = (an * 64 + plan.bits - 1) / plan.bits;
        plan.b_count = (bn * 64 + plan.bits - 1) / plan.bits;
        if (2 * plan.bits + ceil_log2(std::min(plan.a_count, plan.b_count)) <= log2_primes) break;
    }
    const std::size_t terms = plan.a_count + plan.b_count - 1;
    plan.length = std::size_t{1} << std::max(4U, ceil_log2(terms));
    plan.three_halves = plan.length >= 64 && plan.length / 4 * 3 >= terms;
    if (plan.three_halves) plan.length = plan.length / 4 * 3;
    return plan;
}

// Whether the roots the plan needs, of order length or 4 length / 3, exist modulo primes
// k 2^s + 1 with s >= max_log2: far past any product that fits in memory.
bool within_primes(const Plan& plan, unsigned max_log2) {
    const std::size_t order = plan.three_halves ? plan.length / 3 * 4 : plan.length;
    return ceil_log2(order) <= max_log2;
}

// Piece j of `bits` bits of a[0, n).
Word piece(const Word* a, std::size_t n, std::size_t j, unsigned bits) {
    const std::size_t bit = j * bits, w = bit / 64;
    const unsigned shift = static_cast<unsigned>(bit % 64);
    Word v = a[w] >> shift;
    if (shift != 0 && shift + bits > 64 && w + 1 < n) v |= a[w + 1] << (64 - shift);
    return bits == 64 ? v : v & ((Word{1} << bits) - 1);
}

// The pieces of a[0, n): the limbs themselves when they are whole, else a copy in storage.
const Word* pieces(const Word* a, std::size_t n, std::size_t count, unsigned bits,
                   Buffer<Word>& storage) {
    if (bits == 64) return a;
    storage = allocate<Word>(count);
    for (std::size_t j = 0; j < count; ++j)
        storage[j] = piece(a, n, j, bits);
    return storage.get();
}

// The residues of one prime, each in [0, p): a + b, a - b and a c by Shoup's precomputed
// quotient c' = floor(c 2^64 / p), valid for any a below 2^64.
struct Shoup {
    Word c;
    Word quotient;
};

Shoup shoup(Word c, Word p) {
    return {c, static_cast<Word>((Word128{c} << 64) / p)};
}

Word mul_shoup(Word a, Shoup c, Word p) {
    const Word q = static_cast<Word>((Word128{a} * c.quotient) >> 64);
    const Word r = a * c.c - q * p; // in [0, 2p)
    return r >= p ? r - p : r;
}

// Garner's form of the Chinese remainder theorem for three primes: x = r0 + p0 t1 + p0 p1 t2.
struct Crt {
    std::array<Word, 3> p;
    Shoup inverse_p0_mod_p1;
    Shoup p0_mod_p2;
    Shoup inverse_p01_mod_p2;
    Word p01_low;
    Word p01_high;
};

Crt make_crt(const Primes& primes) {
    const auto [p0, p1, p2] = primes.p;
    const Word128 p01 = Word128{p0} * p1;
    const Word p01_mod_p2 = static_cast<Word>(p01 % p2);
    return {primes.p,
            shoup(inverse_mod(p0 % p1, p1), p1),
            shoup(p0 % p2, p2),
            shoup(inverse_mod(p01_mod_p2, p2), p2),
            static_cast<Word>(p01),
            static_cast<Word>(p01 >> 64)};
}

// The residue r < 2q modulo q.
Word reduce_once(Word r, Word q) {
    return r >= q ? r - q : r;
}

Word sub_mod(Word a, Word b, Word p) {
    return a >= b ? a - b : a + p - b;
}

// The integer below p0 p1 p2 with residues r0, r1, r2, as three limbs.
// r0 + p0 t1 + p0 p1 t2 as three limbs.
std::array<Word, 3> assemble(const Crt& crt, Word r0, Word t1, Word t2) {
    const Word128 x01 = Word128{crt.p[0]} * t1 + r0;
    const Word128 m0 = Word128{crt.p01_low} * t2, m1 = Word128{crt.p01_high} * t2;
    Word128 s = Word128{static_cast<Word>(m0)} + static_cast<Word>(x01);
    const Word limb0 = static_cast<Word>(s);
    s = (s >> 64) + (m0 >> 64) + static_cast<Word>(m1) + (x01 >> 64);
    const Word limb1 = static_cast<Word>(s);
    const Word limb2 = static_cast<Word>(s >> 64) + static_cast<Word>(m1 >> 64);
    return {limb0, limb1, limb2};
}

// Garner's t1 = (r1 - r0) / p0 modulo p1 and t2 = (r2 - r0 - p0 t1) / (p0 p1) modulo p2.
std::array<Word, 2> digits(const Crt& crt, Word r0, Word r1, Word r2) {
    const auto [p0, p1, p2] = crt.p;
    const Word t1 = mul_shoup(sub_mod(r1, reduce_once(r0, p1), p1), crt.inverse_p0_mod_p1, p1);
    const Word x01_mod_p2 = reduce_once(reduce_once(r0, p2) + mul_shoup(t1, crt.p0_mod_p2, p2), p2);
    return {t1, mul_shoup(sub_mod(r2, x01_mod_p2, p2), crt.inverse_p01_mod_p2, p2)};
}

std::array<Word, 3> combine(const Crt& crt, Word r0, Word r1, Word r2) {
    const auto [t1, t2] = digits(crt, r0, r1, r2);
    return assemble(crt, r0, t1, t2);
}

// r[0, size) += v 2^bit.  The sum stays below 2^(64 size), so nothing is lost past the end.
void add_at(Word* r, std::size_t size, std::size_t bit, const std::array<Word, 3>& v) {
    const std::size_t w = bit / 64;
    const unsigned shift = static_cast<unsigned>(bit % 64);
    std::array<Word, 4> x{v[0], v[1], v[2], 0};
    if (shift != 0)
        x = {v[0] << shift, (v[1] << shift) | (v[0] >> (64 - shift)),
             (v[2] << shift) | (v[1] >> (64 - shift)), v[2] >> (64 - shift)};
    Word carry = 0;
    std::size_t i = w;
    for (std::size_t k = 0; k < 4 && i < size; ++k, ++i) {
        const Word128 s = Word128{r[i]} + x[k] + carry;
        r[i] = static_cast<Word>(s);
        carry = static_cast<Word>(s >> 64);
    }
    for (; carry != 0 && i < size; ++i)
        carry = ++r[i] == 0 ? 1 : 0;
}

// The transforms.  A block of n values at level s, index k, holds a polynomial modulo
// X^n - c_k with c_k = w^bitreverse(k), w a root of unity of order 2^(s+1); one butterfly
// level splits it into its residues modulo X^(n/2) - r and X^(n/2) + r, r^2 = c_k, which are
// the blocks 2k and 2k+1 of the next level.  r = T[k], T[k] = z^bitreverse(k) for z a root of
// order length and the bits of length / 2: the same for every level, so that one table of
// length / 2 serves all of them.  The inverse undoes each level by (u + v, (u - v) / r), and
// the factor 2 of each level is divided out in the pointwise product.  Natural order in,
// bit-reversed order out, and back: no permutation.
//
// T[2^j + i] = T[i] z_(2^(j+2)), z_m a root of order m, builds the table by halves.
//
// For a length 3h the table is that of 4h terms: X^2h - 1 is the block 0 of level 1, and
// X^h - i, i = T[1], the block 2 of level 2.  A polynomial c0 + c1 X^h + c2 X^2h is
// (c0 + c2) + c1 X^h modulo the first and c0 + i c1 - c2 modulo the second; back, with f1 and
// f2 the product modulo each, f = f1 + (X^2h - 1) g, g = (f1 - f2) / (i^2 - 1) modulo X^h - i.
//
// Blocks of up to cache_block values are transformed level by level; above, one level is done
// over the whole block and each half recursively, so that the levels below run in cache.
constexpr std::size_t cache_block = std::size_t{1} << 12;

// --- The portable path: Montgomery's multiplication modulo primes below 2^62. ---

struct Montgomery {
    Word p;
    Word negated_inverse; // -1/p modulo 2^64
    Word r_squared;       // 2^128 modulo p
};

Montgomery make_montgomery(Word p) {
    Word inverse = p; // correct to 3 bits; each Newton step doubles them
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - p * inverse;
    const Word r = static_cast<Word>((Word128{1} << 64) % p);
    return {p, 0 - inverse, mul_mod(r, r, p)};
}

// a b / 2^64 modulo p, for a below 2^64 and b below p.
Word mul_montgomery(Word a, Word b, const Montgomery& m) {
    const Word128 t = Word128{a} * b;
    const Word q = static_cast<Word>(t) * m.negated_inverse;
    const Word r = static_cast<Word>((t + Word128{q} * m.p) >> 64); // in [0, 2p)
    return reduce_once(r, m.p);
}

Word to_montgomery(Word a, const Montgomery& m) {
    return mul_montgomery(a, m.r_squared, m);
}

// T[0, half) in Montgomery's form, for the root z of order 2 half.
void build_table(Word* t, std::size_t half, Word z, const Montgomery& m) {
    t[0] = to_montgomery(1, m);
    for (std::size_t j = 1, e = 2; j < half; j *= 2, ++e) {
        const Word step = to_montgomery(pow_mod(z, (half * 2) >> e, m.p), m);
        for (std::size_t i = 0; i < j; ++i)
            t[j + i] = mul_montgomery(t[i], step, m);
    }
}

void forward_level(Word* x, std::size_t half, Word r, const Montgomery& m) {
    for (std::size_t j = 0; j < half; ++j) {
        const Word a = x[j], b = mul_montgomery(x[j + half], r, m);
        x[j] = reduce_once(a + b, m.p);
        x[j + half] = sub_mod(a, b, m.p);
    }
}

void inverse_level(Word* x, std::size_t half, Word r, const Montgomery& m) {
    for (std::size_t j = 0; j < half; ++j) {
        const Word a = x[j], b = x[j + half];
        x[j] = reduce_once(a + b, m.p);
        x[j + half] = mul_montgomery(a + m.p - b, r, m);
    }
}

void forward(Word* x, std::size_t n, std::size_t k, const Word* t, const Montgomery& m) {
    if (n > cache_block) {
        forward_level(x, n / 2, t[k], m);
        forward(x, n / 2, 2 * k, t, m);
        forward(x + n / 2, n / 2, 2 * k + 1, t, m);
        return;
    }
    for (std::size_t half = n / 2, blocks = 1; half >= 1; half /= 2, blocks *= 2)
        for (std::size_t i = 0; i < blocks; ++i)
            forward_level(x + 2 * half * i, half, t[k * blocks + i], m);
}

void inverse(Word* x, std::size_t n, std::size_t k, const Word* t, const Montgomery& m) {
    if (n > cache_block) {
        inverse(x, n / 2, 2 * k, t, m);
        inverse(x + n / 2, n / 2, 2 * k + 1, t, m);
        inverse_level(x, n / 2, t[k], m);
        return;
    }
    for (std::size_t half = 1, blocks = n / 2; half < n; half *= 2, blocks /= 2)
        for (std::size_t i = 0; i < blocks; ++i)
            inverse_level(x + 2 * half * i, half, t[k * blocks + i], m);
}

// The residues modulo each prime of the coefficients [0, a_count + b_count - 1) of the
// product, into residues[i * count + j].
// x[0, 3h): the coefficients c0, c1, c2 of h terms each, in place, to the residues modulo
// X^2h - 1 in [0, 2h) and modulo X^h - i in [2h, 3h); i in Montgomery's form.
void fold_three_halves(Word* x, std::size_t h, Word i, const Montgomery& m) {
    for (std::size_t j = 0; j < h; ++j) {
        const Word c0 = x[j], c1 = x[h + j], c2 = x[2 * h + j];
        x[j] = reduce_once(c0 + c2, m.p);
        x[2 * h + j] = sub_mod(reduce_once(c0 + mul_montgomery(c1, i, m), m.p), c2, m.p);
    }
}

// The way back, with one half in Montgomery's form.
void unfold_three_halves(Word* x, std::size_t h, Word i, Word half, const Montgomery& m) {
    for (std::size_t j = 0; j < h; ++j) {
        const Word low = x[j], high = x[h + j], f2 = x[2 * h + j];
        const Word f1 = reduce_once(low + mul_montgomery(high, i, m), m.p);
        const Word g = mul_montgomery(f1 + m.p - f2, half, m);
        x[j] = sub_mod(low, g, m.p);
        x[2 * h + j] = g;
    }
}

// The residues modulo each prime of the coefficients [0, a_count + b_count - 1) of the
// product, into residues[i * count + j].
void residues_portable(const Plan& plan, const Word* a, const Word* b, bool square,
                       Word* residues) {
    const std::size_t n = plan.length, count = plan.a_count + plan.b_count - 1;
    const std::size_t table = plan.three_halves ? n / 3 * 2 : n / 2, h = n / 3;
    Buffer<Word> x = allocate<Word>(n), y = allocate<Word>(square ? 0 : n);
    Buffer<Word> t = allocate<Word>(table), t_inverse = allocate<Word>(table);
    for (std::size_t prime = 0; prime < 3; ++prime) {
        const Word p = portable_primes.p[prime];
        const Montgomery m = make_montgomery(p);
        const Word z = root_of_unity(p, portable_primes.generator[prime], ceil_log2(2 * table));
        build_table(t.get(), table, z, m);
        build_table(t_inverse.get(), table, inverse_mod(z, p), m);
        // A piece modulo p: its Montgomery product with 2^64.
        const Word two_64 = static_cast<Word>((Word128{1} << 64) % p);
        const auto load = [&](Word* v, const Word* from, std::size_t size) {
            for (std::size_t j = 0; j < size; ++j)
                v[j] = mul_montgomery(from[j], two_64, m);
            std::fill(v + size, v + n, Word{0});
            if (plan.three_halves) {
                fold_three_halves(v, h, t[1], m);
                forward(v, 2 * h, 0, t.get(), m);
                forward(v + 2 * h, h, 2, t.get(), m);
            } else {
                forward(v, n, 0, t.get(), m);
            }
        };
        load(x.get(), a, plan.a_count);
        if (!square) load(y.get(), b, plan.b_count);
        const Word* other = square ? x.get() : y.get();
        // a b / k over a transform of k terms, where a b / 2^64 is Montgomery's product:
        // times 2^128 / k.
        const auto multiply = [&](std::size_t from, std::size_t k) {
            const Word scale = mul_mod(m.r_squared, inverse_mod(static_cast<Word>(k % p), p), p);
            for (std::size_t j = from; j < from + k; ++j)
                x[j] = mul_montgomery(mul_montgomery(x[j], other[j], m), scale, m);
        };
        if (plan.three_halves) {
            multiply(0, 2 * h);
            multiply(2 * h, h);
            inverse(x.get(), 2 * h, 0, t_inverse.get(), m);
            inverse(x.get() + 2 * h, h, 2, t_inverse.get(), m);
            unfold_three_halves(x.get(), h, t[1], to_montgomery((p + 1) / 2, m), m);
        } else {
            multiply(0, n);
            inverse(x.get(), n, 0, t_inverse.get(), m);
        }
        std::copy(x.get(), x.get() + count, residues + prime * count);
    }
}

// --- The vector path: primes below 2^50 in doubles, four to an AVX2 vector, with FMA. ---

#ifdef CONTFRAC_NTT_X86
#define CONTFRAC_VECTOR __attribute__((target("avx2,fma")))

// a b modulo p in (-5p/4, 5p/4), for |a| < 2p and |b| < p: h + l = a b exactly, q the
// quotient of h by p rounded, off by at most 5/4 since |h / p| < 2^51 and the rounding of h,
// of 1/p and of their product costs 3 2^-53 of it; h - q p is exact, below 2^53.
CONTFRAC_VECTOR inline __m256d mul_lazy(__m256d a, __m256d b, __m256d p, __m256d p_inverse) {
    const __m256d h = _mm256_mul_pd(a, b);
    const __m256d l = _mm256_fmsub_pd(a, b, h);
    const __m256d q =
        _mm256_round_pd(_mm256_mul_pd(h, p_inverse), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_add_pd(_mm256_fnmadd_pd(q, p, h), l);
}

// a b modulo p in [0, p), for |a|, |b| below p, where the quotient is off by less than one.
CONTFRAC_VECTOR inline __m256d mul_mod(__m256d a, __m256d b, __m256d p, __m256d p_inverse) {
    const __m256d r = mul_lazy(a, b, p, p_inverse);
    return _mm256_add_pd(r, _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ), p));
}

// a modulo p in [-p/2, p/2] (a little more), for |a| below 2^52.
CONTFRAC_VECTOR inline __m256d reduce_symmetric(__m256d a, __m256d p, __m256d p_inverse) {
    const __m256d q =
        _mm256_round_pd(_mm256_mul_pd(a, p_inverse), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm256_fnmadd_pd(q, p, a);
}

CONTFRAC_VECTOR inline __m256d add_mod(__m256d a, __m256d b, __m256d p) {
    const __m256d s = _mm256_add_pd(a, b);
    return _mm256_sub_pd(s, _mm256_and_pd(_mm256_cmp_pd(s, p, _CMP_GE_OQ), p));
}

CONTFRAC_VECTOR inline __m256d sub_mod(__m256d a, __m256d b, __m256d p) {
    const __m256d d = _mm256_sub_pd(a, b);
    return _mm256_add_pd(d, _mm256_and_pd(_mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_LT_OQ), p));
}

// The prime, broadcast, and its inverse rounded.
struct VectorPrime {
    double p;
    double p_inverse;
};

// x + r y, x - r y on the vectors x, y of four residues.
struct Pair {
    __m256d x;
    __m256d y;
};

// Lazily: values in (-2p, 2p) in and out, x reduced first, r y off by up to 5p/4.
CONTFRAC_VECTOR inline Pair forward_butterfly(__m256d x, __m256d y, __m256d r, __m256d p,
                                              __m256d p_inverse) {
    const __m256d u = reduce_symmetric(x, p, p_inverse), t = mul_lazy(y, r, p, p_inverse);
    return {_mm256_add_pd(u, t), _mm256_sub_pd(u, t)};
}

// Values in [0, p) in and out.
CONTFRAC_VECTOR inline Pair inverse_butterfly(__m256d x, __m256d y, __m256d r, __m256d p,
                                              __m256d p_inverse) {
    return {add_mod(x, y, p), mul_mod(_mm256_sub_pd(x, y), r, p, p_inverse)};
}

template <bool Forward>
CONTFRAC_VECTOR inline Pair butterfly(__m256d x, __m256d y, __m256d r, __m256d p,
                                      __m256d p_inverse) {
    if constexpr (Forward)
        return forward_butterfly(x, y, r, p, p_inverse);
    else
        return inverse_butterfly(x, y, r, p, p_inverse);
}

// One level over the blocks [0, blocks) of 2 half values of x, block i with the root t[i]:
// four values of one block at a time while half >= 4, else blocks gathered into vectors.
template <bool Forward>
CONTFRAC_VECTOR void vector_level(double* x, std::size_t half, std::size_t blocks, const double* t,
                                  VectorPrime prime) {
    const __m256d p = _mm256_set1_pd(prime.p), p_inverse = _mm256_set1_pd(prime.p_inverse);
    if (half >= 4) {
        for (std::size_t i = 0; i < blocks; ++i) {
            double* u = x + 2 * half * i;
            double* v = u + half;
            const __m256d r = _mm256_set1_pd(t[i]);
            for (std::size_t j = 0; j < half; j += 4) {
                const Pair s = butterfly<Forward>(_mm256_load_pd(u + j), _mm256_load_pd(v + j), r,
                                                  p, p_inverse);
                _mm256_store_pd(u + j, s.x);
                _mm256_store_pd(v + j, s.y);
            }
        }
    } else if (half == 2) {
        // [a0 a1 b0 b1] [c0 c1 d0 d1]: blocks i and i + 1 as [a0 a1 c0 c1] and [b0 b1 d0 d1].
        for (std::size_t i = 0; i < blocks; i += 2) {
            const __m256d a = _mm256_load_pd(x + 4 * i), b = _mm256_load_pd(x + 4 * i + 4);
            const __m256d r = _mm256_set_pd(t[i + 1], t[i + 1], t[i], t[i]);
            const Pair s = butterfly<Forward>(_mm256_permute2f128_pd(a, b, 0x20),
                                              _mm256_permute2f128_pd(a, b, 0x31), r, p, p_inverse);
            _mm256_store_pd(x + 4 * i, _mm256_permute2f128_pd(s.x, s.y, 0x20));
            _mm256_store_pd(x + 4 * i + 4, _mm256_permute2f128_pd(s.x, s.y, 0x31));
        }
    } else {
        // [a0 b0 c0 d0] [e0 f0 g0 h0]: blocks i, i + 2, i + 1, i + 3 as [a0 e0 c0 g0] and
        // [b0 f0 d0 h0].
        for (std::size_t i = 0; i < blocks; i += 4) {
            const __m256d a = _mm256_load_pd(x + 2 * i), b = _mm256_load_pd(x + 2 * i + 4);
            const __m256d r = _mm256_permute4x64_pd(_mm256_loadu_pd(t + i), 0xd8);
            const Pair s = butterfly<Forward>(_mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b), r,
                                              p, p_inverse);
            _mm256_store_pd(x + 2 * i, _mm256_unpacklo_pd(s.x, s.y));
            _mm256_store_pd(x + 2 * i + 4, _mm256_unpackhi_pd(s.x, s.y));
        }
    }
}

// Two levels in one pass over the block k of n values, n >= 16: the level of the block with
// r = T[k], and that of its halves with T[2k] and T[2k + 1].
template <bool Forward>
CONTFRAC_VECTOR void vector_two_levels(double* x, std::size_t n, std::size_t k, const double* t,
                                       VectorPrime prime) {
    const __m256d p = _mm256_set1_pd(prime.p), p_inverse = _mm256_set1_pd(prime.p_inverse);
    const __m256d r = _mm256_set1_pd(t[k]), r0 = _mm256_set1_pd(t[2 * k]),
                  r1 = _mm256_set1_pd(t[2 * k + 1]);
    const std::size_t q = n / 4;
    for (std::size_t j = 0; j < q; j += 4) {
        const __m256d x0 = _mm256_load_pd(x + j), x1 = _mm256_load_pd(x + q + j),
                      x2 = _mm256_load_pd(x + 2 * q + j), x3 = _mm256_load_pd(x + 3 * q + j);
        if constexpr (Forward) {
            const Pair a = forward_butterfly(x0, x2, r, p, p_inverse),
                       b = forward_butterfly(x1, x3, r, p, p_inverse);
            const Pair c = forward_butterfly(a.x, b.x, r0, p, p_inverse),
                       d = forward_butterfly(a.y, b.y, r1, p, p_inverse);
            _mm256_store_pd(x + j, c.x);
            _mm256_store_pd(x + q + j, c.y);
            _mm256_store_pd(x + 2 * q + j, d.x);
            _mm256_store_pd(x + 3 * q + j, d.y);
        } else {
            const Pair c = inverse_butterfly(x0, x1, r0, p, p_inverse),
                       d = inverse_butterfly(x2, x3, r1, p, p_inverse);
            const Pair a = inverse_butterfly(c.x, d.x, r, p, p_inverse),
                       b = inverse_butterfly(c.y, d.y, r, p, p_inverse);
            _mm256_store_pd(x + j, a.x);
            _mm256_store_pd(x + q + j, b.x);
            _mm256_store_pd(x + 2 * q + j, a.y);
            _mm256_store_pd(x + 3 * q + j, b.y);
        }
    }
}

// Above cache_block, two levels a pass and the quarters recursively.
void forward(double* x, std::size_t n, std::size_t k, const double* t, VectorPrime prime) {
    if (n > cache_block) {
        vector_two_levels<true>(x, n, k, t, prime);
        for (std::size_t i = 0; i < 4; ++i)
            forward(x + n / 4 * i, n / 4, 4 * k + i, t, prime);
        return;
    }
    for (std::size_t half = n / 2, blocks = 1; half >= 1; half /= 2, blocks *= 2)
        vector_level<true>(x, half, blocks, t + k * blocks, prime);
}

void inverse(double* x, std::size_t n, std::size_t k, const double* t, VectorPrime prime) {
    if (n > cache_block) {
        for (std::size_t i = 0; i < 4; ++i)
            inverse(x + n / 4 * i, n / 4, 4 * k + i, t, prime);
        vector_two_levels<false>(x, n, k, t, prime);
        return;
    }
    for (std::size_t half = 1, blocks = n / 2; half < n; half *= 2, blocks /= 2)
        vector_level<false>(x, half, blocks, t + k * blocks, prime);
}

// T[0, half) for the root z of order 2 half; half >= 4.
CONTFRAC_VECTOR void build_table(double* t, std::size_t half, Word z, Word p) {
    const __m256d vp = _mm256_set1_pd(static_cast<double>(p));
    const __m256d p_inverse = _mm256_set1_pd(1.0 / static_cast<double>(p));
    Word small[4] = {1, 0, 0, 0};
    small[2] = pow_mod(z, half / 4, p); // order 8
    small[1] = mul_mod(small[2], small[2], p);
    small[3] = mul_mod(small[1], small[2], p);
    for (std::size_t i = 0; i < 4; ++i)
        t[i] = static_cast<double>(small[i]);
    for (std::size_t j = 4, e = 4; j < half; j *= 2, ++e) {
        const __m256d step = _mm256_set1_pd(static_cast<double>(pow_mod(z, (half * 2) >> e, p)));
        for (std::size_t i = 0; i < j; i += 4)
            _mm256_store_pd(t + j + i, mul_mod(_mm256_load_pd(t + i), step, vp, p_inverse));
    }
}

// 2^52 as a double: adding it to an integer below 2^52 puts the integer in the low bits.
constexpr double two_52 = 4503599627370496.0;
constexpr long long two_52_bits = 0x4330000000000000;

// v[0, n) = the pieces from[0, size) modulo p, then zeros.
CONTFRAC_VECTOR void load_pieces(double* v, std::size_t n, const Word* from, std::size_t size,
                                 Word p) {
    const __m256d vp = _mm256_set1_pd(static_cast<double>(p));
    const __m256d p_inverse = _mm256_set1_pd(1.0 / static_cast<double>(p));
    const __m256d two_32 = _mm256_set1_pd(static_cast<double>((Word{1} << 32) % p));
    const __m256i low_mask = _mm256_set1_epi64x(0xffffffff), bits = _mm256_set1_epi64x(two_52_bits);
    const __m256d offset = _mm256_set1_pd(two_52);
    std::size_t j = 0;
    for (; j + 4 <= size; j += 4) {
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + j));
        const __m256d low = _mm256_sub_pd(
            _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(u, low_mask), bits)), offset);
        const __m256d high = _mm256_sub_pd(
            _mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(u, 32), bits)), offset);
        _mm256_store_pd(v + j, add_mod(mul_mod(high, two_32, vp, p_inverse), low, vp));
    }
    for (; j < size; ++j)
        v[j] = static_cast<double>(from[j] % p);
    std::fill(v + size, v + n, 0.0);
}

// x = x y / n, or x^2 / n.
CONTFRAC_VECTOR void pointwise(double* x, const double* y, std::size_t n, Word p) {
    const __m256d vp = _mm256_set1_pd(static_cast<double>(p));
    const __m256d p_inverse = _mm256_set1_pd(1.0 / static_cast<double>(p));
    const __m256d scale = _mm256_set1_pd(static_cast<double>(inverse_mod(n % p, p)));
    for (std::size_t j = 0; j < n; j += 4) {
        // The forward transforms leave values in (-2p, 2p).
        const __m256d product =
            mul_mod(reduce_symmetric(_mm256_load_pd(x + j), vp, p_inverse),
                    reduce_symmetric(_mm256_load_pd(y + j), vp, p_inverse), vp, p_inverse);
        _mm256_store_pd(x + j, mul_mod(product, scale, vp, p_inverse));
    }
}

// to[0, count) = the residues x[0, count) as words.
CONTFRAC_VECTOR void store_residues(Word* to, const double* x, std::size_t count) {
    const __m256d offset = _mm256_set1_pd(two_52);
    const __m256i bits = _mm256_set1_epi64x(two_52_bits);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256i u = _mm256_sub_epi64(
            _mm256_castpd_si256(_mm256_add_pd(_mm256_load_pd(x + j), offset)), bits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + j), u);
    }
    for (; j < count; ++j)
        to[j] = static_cast<Word>(x[j]);
}

// x[0, 3h) folded as fold_three_halves does above, and back.
CONTFRAC_VECTOR void fold_three_halves(double* x, std::size_t h, double i, Word p) {
    const __m256d vp = _mm256_set1_pd(static_cast<double>(p));
    const __m256d p_inverse = _mm256_set1_pd(1.0 / static_cast<double>(p));
    const __m256d vi = _mm256_set1_pd(i);
    for (std::size_t j = 0; j < h; j += 4) {
        const __m256d c0 = _mm256_load_pd(x + j), c1 = _mm256_load_pd(x + h + j),
                      c2 = _mm256_load_pd(x + 2 * h + j);
        _mm256_store_pd(x + j, add_mod(c0, c2, vp));
        _mm256_store_pd(x + 2 * h + j,
                        sub_mod(add_mod(c0, mul_mod(c1, vi, vp, p_inverse), vp), c2, vp));
    }
}

CONTFRAC_VECTOR void unfold_three_halves(double* x, std::size_t h, double i, Word p) {
    const __m256d vp = _mm256_set1_pd(static_cast<double>(p));
    const __m256d p_inverse = _mm256_set1_pd(1.0 / static_cast<double>(p));
    const __m256d vi = _mm256_set1_pd(i);
    const Word half_modulo_p = (p + 1) / 2;
    const __m256d half = _mm256_set1_pd(static_cast<double>(half_modulo_p));
    for (std::size_t j = 0; j < h; j += 4) {
        const __m256d low = _mm256_load_pd(x + j), high = _mm256_load_pd(x + h + j),
                      f2 = _mm256_load_pd(x + 2 * h + j);
        const __m256d f1 = add_mod(low, mul_mod(high, vi, vp, p_inverse), vp);
        const __m256d g = mul_mod(_mm256_sub_pd(f1, f2), half, vp, p_inverse);
        _mm256_store_pd(x + j, sub_mod(low, g, vp));
        _mm256_store_pd(x + 2 * h + j, g);
    }
}

// The transforms of a whole buffer of plan.length values, of either kind of length.
void forward_all(double* v, const Plan& plan, const double* t, VectorPrime prime) {
    const std::size_t n = plan.length, h = n / 3;
    if (plan.three_halves) {
        fold_three_halves(v, h, t[1], static_cast<Word>(prime.p));
        forward(v, 2 * h, 0, t, prime);
        forward(v + 2 * h, h, 2, t, prime);
    } else {
        forward(v, n, 0, t, prime);
    }
}

void inverse_all(double* v, const Plan& plan, const double* t_inverse, double i,
                 VectorPrime prime) {
    const std::size_t n = plan.length, h = n / 3;
    if (plan.three_halves) {
        inverse(v, 2 * h, 0, t_inverse, prime);
        inverse(v + 2 * h, h, 2, t_inverse, prime);
        unfold_three_halves(v, h, i, static_cast<Word>(prime.p));
    } else {
        inverse(v, n, 0, t_inverse, prime);
    }
}

// The transforms' parts: [from, from + length) of each.
struct Part {
    std::size_t from;
    std::size_t length;
};

std::array<Part, 2> parts(const Plan& plan) {
    const std::size_t n = plan.length, h = n / 3;
    if (plan.three_halves) return {{{0, 2 * h}, {2 * h, h}}};
    return {{{0, n}, {n, 0}}};
}

// The roots of one prime's transforms: T and the inverses' table.
struct Tables {
    Buffer<double> t;
    Buffer<double> t_inverse;
};

std::size_t table_length(const Plan& plan) {
    return plan.three_halves ? plan.length / 3 * 2 : plan.length / 2;
}

void build_tables(Tables& tables, const Plan& plan, std::size_t prime) {
    const std::size_t table = table_length(plan);
    const Word p = vector_primes.p[prime];
    const Word z = root_of_unity(p, vector_primes.generator[prime], ceil_log2(2 * table));
    build_table(tables.t.get(), table, z, p);
    build_table(tables.t_inverse.get(), table, inverse_mod(z, p), p);
}

void residues_vector(const Plan& plan, const Word* a, const Word* b, bool square, Word* residues) {
    const std::size_t n = plan.length, count = plan.a_count + plan.b_count - 1;
    Buffer<double> x = allocate<double>(n), y = allocate<double>(square ? 0 : n);
    Tables tables{allocate<double>(table_length(plan)), allocate<double>(table_length(plan))};
    for (std::size_t i = 0; i < 3; ++i) {
        const Word p = vector_primes.p[i];
        const VectorPrime prime{static_cast<double>(p), 1.0 / static_cast<double>(p)};
        build_tables(tables, plan, i);
        load_pieces(x.get(), n, a, plan.a_count, p);
        forward_all(x.get(), plan, tables.t.get(), prime);
        if (!square) {
            load_pieces(y.get(), n, b, plan.b_count, p);
            forward_all(y.get(), plan, tables.t.get(), prime);
        }
        const double* other = square ? x.get() : y.get();
        for (const Part part : parts(plan))
            if (part.length != 0) pointwise(x.get() + part.from, other + part.from, part.length, p);
        inverse_all(x.get(), plan, tables.t_inverse.get(), tables.t[1], prime);
        store_residues(residues + i * count, x.get(), count);
    }
}

// b's transforms modulo each prime, prime i at out[i length, (i + 1) length).
void prepare_vector(const Plan& plan, const Word* b, double* out) {
    const std::size_t n = plan.length;
    Tables tables{allocate<double>(table_length(plan)), allocate<double>(table_length(plan))};
    for (std::size_t i = 0; i < 3; ++i) {
        const Word p = vector_primes.p[i];
        build_tables(tables, plan, i);
        load_pieces(out + i * n, n, b, plan.b_count, p);
        forward_all(out + i * n, plan, tables.t.get(),
                    {static_cast<double>(p), 1.0 / static_cast<double>(p)});
    }
}

// The residues of a b, b given by its transforms: a's forward transforms alone.
void prepared_residues_vector(const Plan& plan, const Word* a, const double* b_transforms,
                              Word* residues) {
    const std::size_t n = plan.length, count = plan.a_count + plan.b_count - 1;
    Buffer<double> x = allocate<double>(n);
    Tables tables{allocate<double>(table_length(plan)), allocate<double>(table_length(plan))};
    for (std::size_t i = 0; i < 3; ++i) {
        const Word p = vector_primes.p[i];
        const VectorPrime prime{static_cast<double>(p), 1.0 / static_cast<double>(p)};
        build_tables(tables, plan, i);
        load_pieces(x.get(), n, a, plan.a_count, p);
        forward_all(x.get(), plan, tables.t.get(), prime);
        for (const Part part : parts(plan))
            if (part.length != 0)
                pointwise(x.get() + part.from, b_transforms + i * n + part.from, part.length, p);
        inverse_all(x.get(), plan, tables.t_inverse.get(), tables.t[1], prime);
        store_residues(residues + i * count, x.get(), count);
    }
}

CONTFRAC_VECTOR inline __m256d load_reduced(const double* v, __m256d p, __m256d p_inverse) {
    return reduce_symmetric(_mm256_load_pd(v), p, p_inverse);
}

// x0 = (x0 b0 + x1 b2) / n and x1 = (x0 b1 + x1 b3) / n over [0, n): a row of a matrix times
// one whose transforms are b0 to b3, all from forward transforms.
CONTFRAC_VECTOR void pointwise_row(double* x0, double* x1, const double* const* b, std::size_t n,
                                   Word p) {
    const __m256d vp = _mm256_set1_pd(static_cast<double>(p));
    const __m256d p_inverse = _mm256_set1_pd(1.0 / static_cast<double>(p));
    const __m256d scale = _mm256_set1_pd(static_cast<double>(inverse_mod(n % p, p)));
    for (std::size_t j = 0; j < n; j += 4) {
        const __m256d u = load_reduced(x0 + j, vp, p_inverse),
                      v = load_reduced(x1 + j, vp, p_inverse);
        const __m256d first =
            add_mod(mul_mod(u, load_reduced(b[0] + j, vp, p_inverse), vp, p_inverse),
                    mul_mod(v, load_reduced(b[2] + j, vp, p_inverse), vp, p_inverse), vp);
        const __m256d second =
            add_mod(mul_mod(u, load_reduced(b[1] + j, vp, p_inverse), vp, p_inverse),
                    mul_mod(v, load_reduced(b[3] + j, vp, p_inverse), vp, p_inverse), vp);
        _mm256_store_pd(x0 + j, mul_mod(first, scale, vp, p_inverse));
        _mm256_store_pd(x1 + j, mul_mod(second, scale, vp, p_inverse));
    }
}

// Up to this transform length the three primes of a matrix product side by side hold 3 x 8
// buffers of this many doubles, 192 MiB at most.
constexpr std::size_t matrix_primes_together_length = std::size_t{1} << 20;

// The residues of the four entries of a b, 2 x 2 matrices whose entries' pieces are given
// with their counts: the four of b transformed once, each row of a with them.
void matrix_residues_vector(const Plan& plan, const std::array<const Word*, 4>& a,
                            const std::array<std::size_t, 4>& a_counts,
                            const std::array<const Word*, 4>& b,
                            const std::array<std::size_t, 4>& b_counts,
                            const std::array<Word*, 4>& residues, std::size_t count,
                            bool side_by_side) {
    const std::size_t n = plan.length;
    // Side by side both rows of a are held at once, so that the eight forward transforms of a
    // prime run together, then its four inverse ones.
    const std::size_t row_count = side_by_side ? 4 : 2;
    // The transforms of one prime, in buffers of 4 n + row_count n values.
    const auto one_prime = [&](std::size_t i) {
        Buffer<double> bt = allocate<double>(4 * n), rows = allocate<double>(row_count * n);
        Tables tables{allocate<double>(table_length(plan)), allocate<double>(table_length(plan))};
        const Word p = vector_primes.p[i];
        const VectorPrime prime{static_cast<double>(p), 1.0 / static_cast<double>(p)};
        build_tables(tables, plan, i);
        const auto forward_b = [&](std::size_t k) {
            load_pieces(bt.get() + k * n, n, b[k], b_counts[k], p);
            // The transform of 0 is 0: the zeros of [[a, 0], [0, b]] cost no transform.
            if (b_counts[k] != 0) forward_all(bt.get() + k * n, plan, tables.t.get(), prime);
        };
        // Entry k of a into row slot j.
        const auto forward_a = [&](std::size_t k, std::size_t j) {
            load_pieces(rows.get() + j * n, n, a[k], a_counts[k], p);
            if (a_counts[k] != 0) forward_all(rows.get() + j * n, plan, tables.t.get(), prime);
        };
        const auto products = [&](std::size_t j) {
            for (const Part part : parts(plan)) {
                if (part.length == 0) continue;
                const std::array<const double*, 4> bs{
                    bt.get() + part.from, bt.get() + n + part.from, bt.get() + 2 * n + part.from,
                    bt.get() + 3 * n + part.from};
                pointwise_row(rows.get() + j * n + part.from, rows.get() + (j + 1) * n + part.from,
                              bs.data(), part.length, p);
            }
        };
        const auto inverse = [&](std::size_t k, std::size_t j) {
            inverse_all(rows.get() + j * n, plan, tables.t_inverse.get(), tables.t[1], prime);
            store_residues(residues[k] + i * count, rows.get() + j * n, count);
        };
        if (side_by_side) {
            tbb::parallel_for(
                std::size_t{0}, std::size_t{8}, std::size_t{1},
                [&](std::size_t j) { j < 4 ? forward_b(j) : forward_a(j - 4, j - 4); },
                tbb::simple_partitioner{});
            tbb::parallel_for(
                std::size_t{0}, std::size_t{2}, std::size_t{1},
                [&](std::size_t r) { products(2 * r); }, tbb::simple_partitioner{});
            tbb::parallel_for(
                std::size_t{0}, std::size_t{4}, std::size_t{1},
                [&](std::size_t k) { inverse(k, k); }, tbb::simple_partitioner{});
            return;
        }
        for (std::size_t k = 0; k < 4; ++k)
            forward_b(k);
        for (std::size_t r = 0; r < 2; ++r) {
            for (std::size_t k = 0; k < 2; ++k)
                forward_a(2 * r + k, k);
            products(0);
            for (std::size_t k = 0; k < 2; ++k)
                inverse(2 * r + k, k);
        }
    };
    if (!side_by_side) {
        for (std::size_t i = 0; i < 3; ++i)
            one_prime(i);
        return;
    }
    // Isolated: a thread waiting here takes none of the caller's other tasks.  The three
    // primes side by side too, 24 transforms at once, while their buffers stay small beside
    // the operands; past that, prime after prime, the memory of one prime at a time.
    tbb::this_task_arena::isolate([&] {
        if (n <= matrix_primes_together_length)
            tbb::parallel_for(std::size_t{0}, std::size_t{3}, std::size_t{1}, one_prime,
                              tbb::simple_partitioner{});
        else
            for (std::size_t i = 0; i < 3; ++i)
                one_prime(i);
    });
}

// Four words below 2^52 as doubles.
CONTFRAC_VECTOR inline __m256d words_to_doubles(const Word* from) {
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(u, _mm256_set1_epi64x(two_52_bits))),
                         _mm256_set1_pd(two_52));
}

// Garner's digits in place of the residues modulo p1 and p2 (residues[count + j] = t1,
// residues[2 count + j] = t2), four coefficients at a time in doubles: r1 - r0 lies within
// (-p0, p1) and r2 - r0 - p0 t1 within (-2 p2, p2), near enough for the products modulo p.
CONTFRAC_VECTOR void garner_digits(Word* residues, std::size_t count, const Crt& crt) {
    const auto [p0, p1, p2] = crt.p;
    const __m256d vp1 = _mm256_set1_pd(static_cast<double>(p1)),
                  p1_inverse = _mm256_set1_pd(1.0 / static_cast<double>(p1)),
                  vp2 = _mm256_set1_pd(static_cast<double>(p2)),
                  p2_inverse = _mm256_set1_pd(1.0 / static_cast<double>(p2));
    const __m256d c1 = _mm256_set1_pd(static_cast<double>(crt.inverse_p0_mod_p1.c)),
                  c2 = _mm256_set1_pd(static_cast<double>(crt.p0_mod_p2.c)),
                  c3 = _mm256_set1_pd(static_cast<double>(crt.inverse_p01_mod_p2.c));
    const __m256d offset = _mm256_set1_pd(two_52);
    const __m256i bits = _mm256_set1_epi64x(two_52_bits);
    Word* const w1 = residues + count;
    Word* const w2 = residues + 2 * count;
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256d r0 = words_to_doubles(residues + j), r1 = words_to_doubles(w1 + j),
                      r2 = words_to_doubles(w2 + j);
        const __m256d t1 = mul_mod(_mm256_sub_pd(r1, r0), c1, vp1, p1_inverse);
        const __m256d e = _mm256_sub_pd(_mm256_sub_pd(r2, r0), mul_mod(t1, c2, vp2, p2_inverse));
        const __m256d t2 = mul_mod(reduce_symmetric(e, vp2, p2_inverse), c3, vp2, p2_inverse);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w1 + j),
                            _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(t1, offset)), bits));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w2 + j),
                            _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(t2, offset)), bits));
    }
    for (; j < count; ++j) {
        const auto [t1, t2] = digits(crt, residues[j], w1[j], w2[j]);
        w1[j] = t1;
        w2[j] = t2;
    }
}

bool processor_has_vector_path() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
bool processor_has_vector_path() {
    return false;
}
#endif

// out[0, size) = the sum of the combined coefficients j at bit j bits; the sum fits.
// With digits, residues[count + j] and residues[2 count + j] hold Garner's t1 and t2 already.
void carry_out(Word* out, std::size_t size, unsigned bits, const Crt& crt, const Word* residues,
               std::size_t count, bool digits) {
    const auto value = [&](std::size_t j) {
        return digits ? assemble(crt, residues[j], residues[count + j], residues[2 * count + j])
                      : combine(crt, residues[j], residues[count + j], residues[2 * count + j]);
    };
    if (bits == 64) {
        // Coefficient j at limb j: what is carried to the limbs j and j + 1 stays below 2^128.
        Word low = 0, high = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const std::array<Word, 3> v = value(j);
            const Word128 s0 = Word128{low} + v[0];
            const Word128 s1 = Word128{high} + v[1] + static_cast<Word>(s0 >> 64);
            out[j] = static_cast<Word>(s0);
            low = static_cast<Word>(s1);
            high = v[2] + static_cast<Word>(s1 >> 64);
        }
        const std::array<Word, 2> rest{low, high};
        for (std::size_t j = count; j < size; ++j)
            out[j] = j - count < 2 ? rest[j - count] : 0;
        return;
    }
    std::fill(out, out + size, Word{0});
    for (std::size_t j = 0; j < count; ++j)
        add_at(out, size, j * bits, value(j));
}

NttPath choose_path() {
    const char* forced = std::getenv("CONTFRAC_NTT");
    if (forced != nullptr && std::string_view(forced) == "portable") return NttPath::portable;
    return processor_has_vector_path() ? NttPath::vector : NttPath::portable;
}

} // namespace

NttPath ntt_path() {
    static const NttPath path = choose_path();
    return path;
}

bool ntt_takes(std::size_t limbs) {
    return limbs >= ntt_limbs && ntt_path() == NttPath::vector;
}

bool ntt_takes_matrix(std::size_t limbs) {
    return limbs >= ntt_matrix_limbs && ntt_path() == NttPath::vector;
}

void ntt_mul(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b, std::size_t bn) {
    ntt_mul(ntt_path(), r, a, an, b, bn);
}

void ntt_mul(NttPath path, mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b,
             std::size_t bn) {
    static_assert(sizeof(mp_limb_t) == sizeof(Word), "limbs of 64 bits");
    if (path == NttPath::vector && !processor_has_vector_path()) path = NttPath::portable;
    const bool square = a == b && an == bn;
    const Primes& primes = path == NttPath::vector ? vector_primes : portable_primes;
    const Plan plan = make_plan(an, bn, floor_log2_product(primes));
    if (!within_primes(plan, path == NttPath::vector ? 32 : 36)) {
        if (an >= bn)
            mpn_mul(r, a, static_cast<mp_size_t>(an), b, static_cast<mp_size_t>(bn));
        else
            mpn_mul(r, b, static_cast<mp_size_t>(bn), a, static_cast<mp_size_t>(an));
        return;
    }
    const Word* const a_words = reinterpret_cast<const Word*>(a);
    const Word* const b_words = reinterpret_cast<const Word*>(b);
    Buffer<Word> a_storage, b_storage;
    const Word* const a_pieces = pieces(a_words, an, plan.a_count, plan.bits, a_storage);
    const Word* const b_pieces =
        square ? a_pieces : pieces(b_words, bn, plan.b_count, plan.bits, b_storage);
    const std::size_t count = plan.a_count + plan.b_count - 1;
    Buffer<Word> residues = allocate<Word>(3 * count);
#ifdef CONTFRAC_NTT_X86
    if (path == NttPath::vector)
        residues_vector(plan, a_pieces, b_pieces, square, residues.get());
    else
#endif
        residues_portable(plan, a_pieces, b_pieces, square, residues.get());

    const Crt crt = make_crt(primes);
    bool digits_ready = false;
#ifdef CONTFRAC_NTT_X86
    if (path == NttPath::vector) {
        garner_digits(residues.get(), count, crt);
        digits_ready = true;
    }
#endif
    carry_out(reinterpret_cast<Word*>(r), an + bn, plan.bits, crt, residues.get(), count,
              digits_ready);
}

void NttStorageDelete::operator()(double* p) const {
    // Unsized: clang 14 declares sized deallocation only when asked to.
    ::operator delete (p, std::align_val_t{64});
}

NttPrepared ntt_prepare(const mp_limb_t* b, std::size_t bn, std::size_t max_limbs) {
    return ntt_prepare(ntt_path(), b, bn, max_limbs);
}

NttPrepared ntt_prepare(NttPath path, const mp_limb_t* b, std::size_t bn, std::size_t max_limbs) {
    if (path == NttPath::vector && !processor_has_vector_path()) path = NttPath::portable;
    NttPrepared prepared;
    prepared.path = path;
    prepared.b = b;
    prepared.bn = bn;
    prepared.max_limbs = max_limbs;
#ifdef CONTFRAC_NTT_X86
    // A shorter operand has fewer pieces of the same bits: its coefficients stay below the
    // primes' product, and the length still exceeds the product's degree.
    const Plan plan = make_plan(max_limbs, bn, floor_log2_product(vector_primes));
    if (path == NttPath::vector && within_primes(plan, 32)) {
        prepared.bits = plan.bits;
        prepared.b_count = plan.b_count;
        prepared.length = plan.length;
        prepared.three_halves = plan.three_halves;
        // Outside the pool of blocks: a level's transforms are given back to the system when
        // it is done, and take none of the blocks the products keep.
        const std::size_t bytes = 3 * plan.length * sizeof(double);
        prepared.transforms = std::unique_ptr<double[], NttStorageDelete>(
            static_cast<double*>(::operator new (bytes, std::align_val_t{64})),
            NttStorageDelete{bytes});
        Buffer<Word> storage;
        prepare_vector(
            plan, pieces(reinterpret_cast<const Word*>(b), bn, plan.b_count, plan.bits, storage),
            prepared.transforms.get());
    }
#endif
    return prepared;
}

void ntt_mul(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const NttPrepared& b) {
#ifdef CONTFRAC_NTT_X86
    if (b.transforms && an <= b.max_limbs) {
        const Plan plan{b.bits, (an * 64 + b.bits - 1) / b.bits, b.b_count, b.length,
                        b.three_halves};
        Buffer<Word> storage;
        const Word* const a_pieces =
            pieces(reinterpret_cast<const Word*>(a), an, plan.a_count, plan.bits, storage);
        const std::size_t count = plan.a_count + plan.b_count - 1;
        Buffer<Word> residues = allocate<Word>(3 * count);
        prepared_residues_vector(plan, a_pieces, b.transforms.get(), residues.get());
        const Crt crt = make_crt(vector_primes);
        garner_digits(residues.get(), count, crt);
        carry_out(reinterpret_cast<Word*>(r), an + b.bn, plan.bits, crt, residues.get(), count,
                  true);
        return;
    }
#endif
    ntt_mul(b.path, r, a, an, b.b, b.bn);
}

void ntt_matrix_mul(const std::array<Integer*, 4>& x, const std::array<const Integer*, 4>& a,
                    const std::array<const Integer*, 4>& b, bool side_by_side) {
    const auto size = [](const Integer* v) { return mpz_size(v->get_mpz_t()); };
    std::size_t an = 0, bn = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        an = std::max(an, size(a[k]));
        bn = std::max(bn, size(b[k]));
    }
#ifdef CONTFRAC_NTT_X86
    if (ntt_path() == NttPath::vector && an > 0 && bn > 0 &&
        within_primes(make_plan(an, bn, floor_log2_product(vector_primes) - 1), 32)) {
        // A coefficient is a sum of two products' coefficients: one bit more than a product's.
        const Plan matrix_plan = make_plan(an, bn, floor_log2_product(vector_primes) - 1);
        const std::size_t count = matrix_plan.a_count + matrix_plan.b_count - 1;
        std::array<Buffer<Word>, 8> storage;
        std::array<const Word*, 4> a_pieces{}, b_pieces{};
        std::array<std::size_t, 4> a_counts{}, b_counts{};
        for (std::size_t k = 0; k < 4; ++k) {
            a_counts[k] = (size(a[k]) * 64 + matrix_plan.bits - 1) / matrix_plan.bits;
            b_counts[k] = (size(b[k]) * 64 + matrix_plan.bits - 1) / matrix_plan.bits;
            a_pieces[k] = pieces(reinterpret_cast<const Word*>(mpz_limbs_read(a[k]->get_mpz_t())),
                                 size(a[k]), a_counts[k], matrix_plan.bits, storage[k]);
            b_pieces[k] = pieces(reinterpret_cast<const Word*>(mpz_limbs_read(b[k]->get_mpz_t())),
                                 size(b[k]), b_counts[k], matrix_plan.bits, storage[4 + k]);
        }
        Buffer<Word> residues = allocate<Word>(12 * count);
        const std::array<Word*, 4> entry_residues{residues.get(), residues.get() + 3 * count,
                                                  residues.get() + 6 * count,
                                                  residues.get() + 9 * count};
        matrix_residues_vector(matrix_plan, a_pieces, a_counts, b_pieces, b_counts, entry_residues,
                               count, side_by_side);
        const Crt crt = make_crt(vector_primes);
        const auto entry = [&](std::size_t k) {
            const std::size_t limbs = an + bn + 1;
            mp_limb_t* r = mpz_limbs_write(x[k]->get_mpz_t(), static_cast<mp_size_t>(limbs));
            garner_digits(entry_residues[k], count, crt);
            carry_out(reinterpret_cast<Word*>(r), limbs, matrix_plan.bits, crt, entry_residues[k],
                      count, true);
            mp_size_t used = static_cast<mp_size_t>(limbs);
            while (used > 0 && r[used - 1] == 0)
                --used;
            mpz_limbs_finish(x[k]->get_mpz_t(), used);
        };
        if (side_by_side)
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_for(std::size_t{0}, std::size_t{4}, std::size_t{1}, entry,
                                  tbb::simple_partitioner{});
            });
        else
            for (std::size_t k = 0; k < 4; ++k)
                entry(k);
        return;
    }
#endif
    // Entry by entry.
    Integer t;
    const auto entry = [&](Integer& to, const Integer& u, const Integer& v, const Integer& w,
                           const Integer& z) {
        mpz_mul(to.get_mpz_t(), u.get_mpz_t(), v.get_mpz_t());
        mpz_mul(t.get_mpz_t(), w.get_mpz_t(), z.get_mpz_t());
        to += t;
    };
    entry(*x[0], *a[0], *b[0], *a[1], *b[2]);
    entry(*x[1], *a[0], *b[1], *a[1], *b[3]);
    entry(*x[2], *a[2], *b[0], *a[3], *b[2]);
    entry(*x[3], *a[2], *b[1], *a[3], *b[3]);
}

} // namespace contfrac
