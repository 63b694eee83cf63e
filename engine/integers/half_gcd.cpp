#include "engine/integers/half_gcd.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/ntt_product.hpp"
#include "engine/integers/products.hpp"

namespace contfrac {
namespace {

// Below this many bits in a, Lehmer's steps on the leading word are as fast as splitting, from
// 20 to 40 limbs alike (bench/half_gcd_bench), and slower from 80.
constexpr std::size_t lehmer_bits = std::size_t{64} * 40;
// A reduction by at most this many bits is left to Lehmer's steps whatever the length.
constexpr std::size_t lehmer_reduction_bits = std::size_t{64} * 4;
// The top part of t bits is reduced to this many bits above t / 2: Jebelean's bound puts the
// last reliable quotient near t / 2, and a quotient past it is only taken back.
constexpr std::size_t top_margin_bits = 4;
// When the arena has threads, a matrix product runs side by side from this many limbs in the
// entries on, four products or dots at once below the transforms' size and every transform
// of them above it: the steps of the half-gcd follow one another, so its products are where
// the threads can work, and from here each lasts long beside a task's start (on 15 cores a
// random fraction of 10^6 digits over another, bench/half_gcd_bench: 0.37 s, 0.25 s from
// 150 limbs, 0.245 s from 60 or 30).
constexpr std::size_t side_by_side_limbs = 60;

// Whether the products may run side by side: the caller's arena has threads.
bool threads_allowed() {
    return tbb::this_task_arena::max_concurrency() > 1;
}

std::size_t bit_length(const Integer& x) {
    return mpz_sgn(x.get_mpz_t()) == 0 ? 0 : mpz_sizeinbase(x.get_mpz_t(), 2);
}

std::size_t limbs(const Integer& x) {
    return mpz_size(x.get_mpz_t());
}

// The 64 bits of x >= 0 from bit shift on.
mp_limb_t bits_at(const Integer& x, std::size_t shift) {
    const mpz_srcptr v = x.get_mpz_t();
    const auto i = static_cast<mp_size_t>(shift / 64);
    const unsigned o = shift % 64;
    mp_limb_t w = mpz_getlimbn(v, i) >> o;
    if (o != 0) w |= mpz_getlimbn(v, i + 1) << (64 - o);
    return w;
}

void push_term(CfracTerms& terms, mp_limb_t q) {
    terms.words.push_back(q);
}

void push_term(CfracTerms& terms, const Integer& q) {
    if (limbs(q) <= 1) {
        terms.words.push_back(mpz_getlimbn(q.get_mpz_t(), 0));
    } else {
        terms.words.push_back(0);
        terms.huge.push_back(q);
    }
}

Integer pop_term(CfracTerms& terms) {
    const mp_limb_t w = terms.words.back();
    terms.words.pop_back();
    if (w != 0) {
        Integer q;
        mpz_set_ui(q.get_mpz_t(), w);
        return q;
    }
    Integer q = std::move(terms.huge.back());
    terms.huge.pop_back();
    return q;
}

bool last_term_is_one(const CfracTerms& terms) {
    return !terms.words.empty() && terms.words.back() == 1;
}

// m = m [[q, 1], [1, 0]].
void take_term(TermMatrix& m, const Integer& q) {
    mpz_addmul(m.m[1].get_mpz_t(), m.m[0].get_mpz_t(), q.get_mpz_t());
    mpz_addmul(m.m[3].get_mpz_t(), m.m[2].get_mpz_t(), q.get_mpz_t());
    std::swap(m.m[0], m.m[1]);
    std::swap(m.m[2], m.m[3]);
    m.odd = !m.odd;
}

// m = m [[q, 1], [1, 0]]^-1 = m [[0, 1], [1, -q]].
void give_back_term(TermMatrix& m, const Integer& q) {
    mpz_submul(m.m[0].get_mpz_t(), m.m[1].get_mpz_t(), q.get_mpz_t());
    mpz_submul(m.m[2].get_mpz_t(), m.m[3].get_mpz_t(), q.get_mpz_t());
    std::swap(m.m[0], m.m[1]);
    std::swap(m.m[2], m.m[3]);
    m.odd = !m.odd;
}

// m = m [[w0, w1], [w2, w3]], words >= 0.
void take_word_matrix(TermMatrix& m, const std::array<mp_limb_t, 4>& w, bool odd) {
    Integer t0, t1;
    for (int row = 0; row < 4; row += 2) {
        mpz_ptr x = m.m[row].get_mpz_t(), y = m.m[row + 1].get_mpz_t();
        mpz_mul_ui(t0.get_mpz_t(), x, w[0]);
        mpz_addmul_ui(t0.get_mpz_t(), y, w[2]);
        mpz_mul_ui(t1.get_mpz_t(), x, w[1]);
        mpz_addmul_ui(t1.get_mpz_t(), y, w[3]);
        mpz_swap(x, t0.get_mpz_t());
        mpz_swap(y, t1.get_mpz_t());
    }
    m.odd = m.odd != odd;
}

std::size_t entry_limbs(const TermMatrix& m) {
    return std::max({limbs(m.m[0]), limbs(m.m[1]), limbs(m.m[2]), limbs(m.m[3])});
}

// Runs f(0), ..., f(3), side by side when large.
template <class F>
void four(bool side_by_side, F f) {
    if (side_by_side)
        tbb::parallel_invoke([&] { f(0); }, [&] { f(1); }, [&] { f(2); }, [&] { f(3); });
    else
        for (int k = 0; k < 4; ++k)
            f(k);
}

// m = m n: in transform space once the entries are long enough, else eight products.
void take_matrix(TermMatrix& m, const TermMatrix& n) {
    const std::size_t size = std::min(entry_limbs(m), entry_limbs(n));
    const bool side_by_side = size >= side_by_side_limbs && threads_allowed();
    TermMatrix x;
    if (ntt_takes_matrix(size)) {
        ntt_matrix_mul({&x.m[0], &x.m[1], &x.m[2], &x.m[3]}, {&m.m[0], &m.m[1], &m.m[2], &m.m[3]},
                       {&n.m[0], &n.m[1], &n.m[2], &n.m[3]}, side_by_side);
    } else {
        four(side_by_side, [&](int k) {
            const int row = k & 2, column = k & 1;
            dot(x.m[k], m.m[row], n.m[column], m.m[row + 1], n.m[column + 2]);
        });
    }
    for (int k = 0; k < 4; ++k)
        mpz_swap(m.m[k].get_mpz_t(), x.m[k].get_mpz_t());
    m.odd = m.odd != n.odd;
}

// p = (m3 a, m1 b, m0 b, m2 a), in transform space once the operands are long enough.
void lower_products(Integer (&p)[4], const TermMatrix& m, const Integer& a, const Integer& b) {
    const std::size_t size = std::min(std::min(limbs(a), limbs(b)), entry_limbs(m));
    const bool side_by_side = size >= side_by_side_limbs && threads_allowed();
    if (ntt_takes_matrix(size)) {
        const Integer zero;
        ntt_matrix_mul({&p[0], &p[1], &p[3], &p[2]}, {&m.m[3], &m.m[1], &m.m[2], &m.m[0]},
                       {&a, &zero, &zero, &b}, side_by_side);
        return;
    }
    four(side_by_side, [&](int j) {
        static constexpr int entry[4] = {3, 1, 0, 2};
        mul(p[j], m.m[entry[j]], j == 0 || j == 3 ? a : b);
    });
}

// One step of Euclid's: the quotient, however long.
void divide(Integer& a, Integer& b, TermMatrix* m, CfracTerms& terms) {
    Integer q;
    mpz_fdiv_qr(q.get_mpz_t(), a.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    mpz_swap(a.get_mpz_t(), b.get_mpz_t());
    push_term(terms, q);
    if (m != nullptr) take_term(*m, q);
}

// (a, b) are the remainders of the terms since floor when they satisfy a > b >= 0, and then the
// terms are Euclid's: each complete quotient is its term plus the inverse of the next, which
// exceeds 1, so that the term is its floor.  A remainder 0 after a last term 1 is the other
// expansion of the rational, whose term before it is one short.  Otherwise the last terms are
// taken back, each exactly, until the remainders are right; returns how many.
std::size_t mend(Integer& a, Integer& b, TermMatrix* m, CfracTerms& terms, std::size_t floor) {
    std::size_t taken = 0;
    while (term_count(terms) > floor &&
           !(sgn(b) >= 0 && a > b && (sgn(b) > 0 || !last_term_is_one(terms)))) {
        const Integer q = pop_term(terms);
        // (a, b) = [[q, 1], [1, 0]] (a', b').
        mpz_addmul(b.get_mpz_t(), a.get_mpz_t(), q.get_mpz_t());
        mpz_swap(a.get_mpz_t(), b.get_mpz_t());
        if (m != nullptr) give_back_term(*m, q);
        ++taken;
    }
    return taken;
}

// x = u a + v b for signed words u, v.
void combine(Integer& x, std::int64_t u, const Integer& a, std::int64_t v, const Integer& b) {
    if (u >= 0)
        mpz_mul_ui(x.get_mpz_t(), a.get_mpz_t(), static_cast<unsigned long>(u));
    else {
        mpz_mul_ui(x.get_mpz_t(), a.get_mpz_t(), static_cast<unsigned long>(-u));
        mpz_neg(x.get_mpz_t(), x.get_mpz_t());
    }
    if (v >= 0)
        mpz_addmul_ui(x.get_mpz_t(), b.get_mpz_t(), static_cast<unsigned long>(v));
    else
        mpz_submul_ui(x.get_mpz_t(), b.get_mpz_t(), static_cast<unsigned long>(-v));
}

// reduce by Lehmer's steps.  The leading 62 bits x of a and y of b at one shift put a / b in
// [x / (y + 1), (x + 1) / y]; Euclid runs on both ends at once, with the cofactors A, B, C, D of
// (x, y), while their quotients agree (Knuth's Algorithm L), so every quotient is a / b's.  The
// remainders of the ends, x + A, ..., lie in [0, x + 1] and the cofactors below 2^62: words.
void lehmer(Integer& a, Integer& b, std::size_t stop_bits, TermMatrix* m, CfracTerms& terms) {
    Integer t0, t1;
    while (sgn(b) != 0 && bit_length(b) > stop_bits) {
        const std::size_t n = bit_length(a);
        if (n <= 64) {
            mp_limb_t x = mpz_get_ui(a.get_mpz_t()), y = mpz_get_ui(b.get_mpz_t());
            while (y != 0 && static_cast<std::size_t>(64 - __builtin_clzl(y)) > stop_bits) {
                const mp_limb_t q = x / y, r = x - q * y;
                x = y;
                y = r;
                push_term(terms, q);
                if (m != nullptr) {
                    Integer qq;
                    mpz_set_ui(qq.get_mpz_t(), q);
                    take_term(*m, qq);
                }
            }
            mpz_set_ui(a.get_mpz_t(), x);
            mpz_set_ui(b.get_mpz_t(), y);
            return;
        }
        const std::size_t shift = n - 62;
        std::uint64_t x = bits_at(a, shift), y = bits_at(b, shift);
        std::int64_t A = 1, B = 0, C = 0, D = 1;
        std::size_t count = 0;
        while (y != 0 && static_cast<std::size_t>(64 - __builtin_clzl(y)) + shift > stop_bits) {
            const std::uint64_t yc = y + static_cast<std::uint64_t>(C);
            const std::uint64_t yd = y + static_cast<std::uint64_t>(D);
            if (yc == 0 || yd == 0) break;
            const std::uint64_t q = (x + static_cast<std::uint64_t>(A)) / yc;
            if (q != (x + static_cast<std::uint64_t>(B)) / yd) break;
            const auto sq = static_cast<std::int64_t>(q);
            std::int64_t t = A - sq * C;
            A = C;
            C = t;
            t = B - sq * D;
            B = D;
            D = t;
            const std::uint64_t r = x - q * y;
            x = y;
            y = r;
            push_term(terms, q);
            ++count;
        }
        if (count == 0) {
            divide(a, b, m, terms);
            continue;
        }
        const std::size_t floor = term_count(terms) - count;
        combine(t0, A, a, B, b);
        combine(t1, C, a, D, b);
        mpz_swap(a.get_mpz_t(), t0.get_mpz_t());
        mpz_swap(b.get_mpz_t(), t1.get_mpz_t());
        // (a, b) = [[|D|, |B|], [|C|, |A|]] (a', b'): the inverse of [[A, B], [C, D]], of
        // determinant (-1)^count.
        if (m != nullptr) {
            const auto magnitude = [](std::int64_t v) {
                return static_cast<mp_limb_t>(v < 0 ? -v : v);
            };
            take_word_matrix(*m, {magnitude(D), magnitude(B), magnitude(C), magnitude(A)},
                             count % 2 == 1);
        }
        mend(a, b, m, terms, floor);
    }
}

} // namespace

std::size_t term_count(const CfracTerms& terms) {
    return terms.words.size();
}

// While b is longer than stop_bits: the top t bits of a and b (t at most half of a's length
// when this level began) are reduced to about t / 2 bits, recursively; their matrix M carries
// the whole numbers, (a, b) = M^-1 (a_hi 2^k + a_lo, b_hi 2^k + b_lo) = (a_hi', b_hi') 2^k +
// M^-1 (a_lo, b_lo), and the quotients the low bits change are taken back.  From half of the
// length where the level began, a new level begins, so each level costs two reductions of half
// its length and the products of the matrices: O(M(n) log n) in all.
void reduce(Integer& a, Integer& b, std::size_t stop_bits, TermMatrix* m, CfracTerms& terms) {
    std::size_t level = bit_length(a);
    Integer a_lo, b_lo, p[4];
    // m is the identity until a first matrix is taken whole.
    bool first = m != nullptr && m->m[0] == 1 && m->m[1] == 0 && m->m[2] == 0 && m->m[3] == 1;
    while (sgn(b) != 0 && bit_length(b) > stop_bits) {
        const std::size_t n = bit_length(a);
        if (n <= lehmer_bits || n - stop_bits <= lehmer_reduction_bits) {
            lehmer(a, b, stop_bits, m, terms);
            return;
        }
        if (n <= level / 2) level = n;
        const std::size_t t = std::min(2 * (n - stop_bits), level / 2);
        const std::size_t k = n - t;
        Integer a_hi, b_hi;
        mpz_fdiv_q_2exp(a_hi.get_mpz_t(), a.get_mpz_t(), k);
        mpz_fdiv_q_2exp(b_hi.get_mpz_t(), b.get_mpz_t(), k);
        if (a_hi <= b_hi) {
            divide(a, b, m, terms);
            first = false;
            continue;
        }
        const std::size_t floor = term_count(terms);
        TermMatrix top;
        reduce(a_hi, b_hi, t / 2 + top_margin_bits, &top, terms);
        if (term_count(terms) == floor) {
            divide(a, b, m, terms);
            first = false;
            continue;
        }
        mpz_tdiv_r_2exp(a_lo.get_mpz_t(), a.get_mpz_t(), k);
        mpz_tdiv_r_2exp(b_lo.get_mpz_t(), b.get_mpz_t(), k);
        // M^-1 = (-1)^count [[m3, -m1], [-m2, m0]]: the four products of
        // [[m3, m1], [m2, m0]] [[a_lo, 0], [0, b_lo]], each operand transformed once.
        lower_products(p, top, a_lo, b_lo);
        p[0] -= p[1];
        p[2] -= p[3];
        if (top.odd) {
            mpz_neg(p[0].get_mpz_t(), p[0].get_mpz_t());
            mpz_neg(p[2].get_mpz_t(), p[2].get_mpz_t());
        }
        mpz_mul_2exp(a.get_mpz_t(), a_hi.get_mpz_t(), k);
        mpz_mul_2exp(b.get_mpz_t(), b_hi.get_mpz_t(), k);
        a += p[0];
        b += p[2];
        mend(a, b, &top, terms, floor);
        if (term_count(terms) == floor) {
            divide(a, b, m, terms);
            first = false;
            continue;
        }
        if (m != nullptr) {
            if (first)
                std::swap(*m, top);
            else
                take_matrix(*m, top);
        }
        first = false;
    }
}

void expand(Integer& a, Integer& b, CfracTerms& terms) {
    reduce(a, b, 0, nullptr, terms);
}

void ball_terms(Integer& xn, Integer& xd, Integer& yn, Integer& yd, std::size_t limit,
                CfracTerms& terms) {
    const std::size_t start = term_count(terms);
    Integer width, t;
    while (term_count(terms) - start < limit) {
        // The terms of x are shared while the cylinder of the first j of them, of width about
        // 1 / m2^2, holds the ball, of width w = |x - y|; x's remainder is then about xd / m2,
        // above xd sqrt(w): x is reduced to that many bits, a word more, and the rest of the
        // ball taken on from there.
        // dw: the bits of |xn yd - yn xd| = w xd yd, which over one denominator is
        // |xn - yn| xd.
        const std::size_t dx = bit_length(xd), dy = bit_length(yd);
        std::size_t dw = 0;
        if (xd == yd) {
            width = xn - yn;
            if (sgn(width) != 0) dw = bit_length(width) + dx;
        } else {
            mul(width, xn, yd);
            mul(t, yn, xd);
            width -= t;
            dw = bit_length(width);
        }
        std::size_t stop = 0;
        if (dw > 0) {
            // log2 (xd sqrt(w)) = dx - (dx + dy - dw) / 2, rounded up a word.
            const std::size_t lost = (dx + dy > dw ? dx + dy - dw : 0) / 2;
            stop = (dx > lost ? dx - lost : 0) + 64;
        }
        const std::size_t floor = term_count(terms);
        TermMatrix m;
        reduce(xn, xd, stop, &m, terms);
        if (term_count(terms) == floor) {
            // One term by both ends: the floors agree and neither end is an integer.
            Integer qx, qy;
            mpz_fdiv_qr(qx.get_mpz_t(), xn.get_mpz_t(), xn.get_mpz_t(), xd.get_mpz_t());
            mpz_fdiv_qr(qy.get_mpz_t(), yn.get_mpz_t(), yn.get_mpz_t(), yd.get_mpz_t());
            if (qx != qy || sgn(xn) == 0 || sgn(yn) == 0) return;
            mpz_swap(xn.get_mpz_t(), xd.get_mpz_t());
            mpz_swap(yn.get_mpz_t(), yd.get_mpz_t());
            push_term(terms, qx);
            continue;
        }
        // y's remainders by the same terms: (yn', yd') = M^-1 (yn, yd).
        Integer p[4];
        lower_products(p, m, yn, yd);
        yn = p[0] - p[1];
        yd = p[2] - p[3];
        if (m.odd) {
            mpz_neg(yn.get_mpz_t(), yn.get_mpz_t());
            mpz_neg(yd.get_mpz_t(), yd.get_mpz_t());
        }
        // A term is shared when it leaves both remainders in (1, infinity).
        bool taken_back = false;
        while (term_count(terms) > floor && !(xd > 0 && xn > xd && yd > 0 && yn > yd)) {
            const Integer q = pop_term(terms);
            mpz_addmul(xd.get_mpz_t(), xn.get_mpz_t(), q.get_mpz_t());
            mpz_swap(xn.get_mpz_t(), xd.get_mpz_t());
            mpz_addmul(yd.get_mpz_t(), yn.get_mpz_t(), q.get_mpz_t());
            mpz_swap(yn.get_mpz_t(), yd.get_mpz_t());
            taken_back = true;
        }
        // The next term of x is not y's, or ends one of them.
        if (taken_back) return;
    }
}

} // namespace contfrac
