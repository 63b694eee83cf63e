#include "engine/integers/decimal.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <flint/fft.h>
#include <flint/flint.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "engine/integers/cores.hpp"
#include "engine/integers/ntt_product.hpp"

#ifdef CONTFRAC_HAVE_GMP_INTERNALS
// GMP's product modulo B^rn - 1, the cyclic product under its FFT multiplication, exported
// by every GMP since 5.0 though not declared in gmp.h.  It needs 0 < bn <= an <= rn,
// an + bn > rn / 2 and 2 rn + 4 limbs of scratch.
// NOLINTBEGIN(bugprone-reserved-identifier): GMP's own names.
extern "C" {
void __gmpn_mulmod_bnm1(mp_ptr rp, mp_size_t rn, mp_srcptr ap, mp_size_t an, mp_srcptr bp,
                        mp_size_t bn, mp_ptr tp);
mp_size_t __gmpn_mulmod_bnm1_next_size(mp_size_t n);
}
// NOLINTEND(bugprone-reserved-identifier)
#endif

// The invariant of the tree.  A node of w digits holding V < 10^w keeps F of P(w) limbs
// with |F / B^P - (V + 1/2) / 10^w| 10^w = e < 1/2, so V = floor(F 10^w / B^P).  With
// V = q 10^lo + r and hi = w - lo, the exact product F 10^hi = Q B^P + R gives
//   Q = q, since the fraction (r + 1/2 + e) / 10^lo stays inside (0, 1);
//   the lower half's fraction R / B^P, with the same e, truncated to P(lo) limbs;
//   the upper half's (q + 1/2) / 10^hi = F / B^P + (1/2 - R / B^P) / 10^hi exactly, whose
//   last term is below B^(3 - P(hi)) and so needs only the top limbs of R and of 1 / 10^hi:
//   the upper half starts afresh, with e of a few B^-1.
// Each truncation adds at most a few B^-1 to e: far below 1/2 at any depth.
//
// Only R's limbs from about those of 10^hi up are read, so the product is taken modulo
// B^n - 1 with n at least P(w) + 4: its part from B^n up, Q but for its low limbs, wraps onto
// limbs of R below those read.  The one carry that may rise from there changes what is read
// by at most a unit of its last limb, one more truncation, and never leaves R: R stays
// (1/2 - e) B^P / 10^lo from B^P, more than B^(P - P(lo) - 1) above what wraps.

namespace contfrac {
namespace {

constexpr std::size_t limb_bits = 64;
static_assert(GMP_NUMB_BITS == limb_bits, "64-bit limbs without nails");

// Products whose smaller factor has this many limbs use FLINT's FFT, smaller ones GMP's.
constexpr std::size_t fft_limbs = 2500;
// Nodes of fewer digits are not worth a thread.
constexpr std::size_t thread_digits = 20000;

constexpr std::uint64_t ten_19 = 10'000'000'000'000'000'000U;

// Limbs of a node's fraction: B^P(w) >= 10^w B, one guard limb and a little more.
// log2(10) / 64 rounded up.
std::size_t fraction_limbs(std::size_t width) {
    return static_cast<std::size_t>(static_cast<double>(width) * 0.0519051265) + 2;
}

// r = a b, an >= bn >= 1, r of an + bn limbs, not overlapping a or b.
void multiply(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b,
              std::size_t bn) {
    if (ntt_takes(bn))
        ntt_mul(r, a, an, b, bn);
    else if (bn >= fft_limbs)
        flint_mpn_mul_fft_main(r, a, static_cast<mp_size_t>(an), b, static_cast<mp_size_t>(bn));
    else
        mpn_mul(r, a, static_cast<mp_size_t>(an), b, static_cast<mp_size_t>(bn));
}

// Limbs of the product wrapped_multiply writes for a fraction of limbs limbs: at least
// limbs + 4, so that R keeps its margin above the wrapped part.
std::size_t wrapped_limbs(std::size_t limbs) {
#ifdef CONTFRAC_HAVE_GMP_INTERNALS
    return static_cast<std::size_t>(
        __gmpn_mulmod_bnm1_next_size(static_cast<mp_size_t>(limbs + 4)));
#else
    return limbs + 4;
#endif
}

// r = a b modulo B^rn - 1, rn = wrapped_limbs(an), an >= bn >= 1: rn limbs, the class of 0
// possibly as B^rn - 1.  Costs about a product of rn limbs where the full one has an + bn.
// prepared, when not null, is b prepared for the transforms.
void wrapped_multiply(mp_limb_t* r, const mp_limb_t* a, std::size_t an, const mp_limb_t* b,
                      std::size_t bn, const NttPrepared* prepared = nullptr) {
    const std::size_t rn = wrapped_limbs(an);
#ifdef CONTFRAC_HAVE_GMP_INTERNALS
    // The whole product by transforms, wrapped, costs less than GMP's wrapped one.
    if (an + bn > rn && !ntt_takes(bn) && prepared == nullptr) {
        const auto scratch = std::make_unique_for_overwrite<mp_limb_t[]>(2 * rn + 4);
        __gmpn_mulmod_bnm1(r, static_cast<mp_size_t>(rn), a, static_cast<mp_size_t>(an), b,
                           static_cast<mp_size_t>(bn), scratch.get());
        return;
    }
#endif
    const auto full = std::make_unique_for_overwrite<mp_limb_t[]>(an + bn);
    if (prepared != nullptr)
        ntt_mul(full.get(), a, an, *prepared);
    else
        multiply(full.get(), a, an, b, bn);
    std::fill_n(r, rn, mp_limb_t{0});
    std::copy_n(full.get(), std::min(rn, an + bn), r);
    if (an + bn <= rn) return;
    // B^rn = 1: the high part adds onto the low, and a carry out of the top comes round.
    mp_limb_t carry = mpn_add(r, r, static_cast<mp_size_t>(rn), full.get() + rn,
                              static_cast<mp_size_t>(an + bn - rn));
    while (carry != 0)
        carry = mpn_add_1(r, r, static_cast<mp_size_t>(rn), carry);
}

// r = a b for positive a and b.
void multiply(Integer& r, const Integer& a, const Integer& b) {
    const mpz_srcptr x =
        mpz_size(a.get_mpz_t()) >= mpz_size(b.get_mpz_t()) ? a.get_mpz_t() : b.get_mpz_t();
    const mpz_srcptr y = x == a.get_mpz_t() ? b.get_mpz_t() : a.get_mpz_t();
    const std::size_t xn = mpz_size(x);
    const std::size_t yn = mpz_size(y);
    if (yn < fft_limbs && !ntt_takes(yn)) {
        mpz_mul(r.get_mpz_t(), x, y);
        return;
    }
    Integer product;
    mp_limb_t* limbs = mpz_limbs_write(product.get_mpz_t(), static_cast<mp_size_t>(xn + yn));
    multiply(limbs, mpz_limbs_read(x), xn, mpz_limbs_read(y), yn);
    mpz_limbs_finish(product.get_mpz_t(), static_cast<mp_size_t>(xn + yn));
    r = std::move(product);
}

using PowerMemo = std::map<std::size_t, Integer>;

// 10^e, from 10^(e - 1) or the square of 10^(e / 2) when either is known.
const Integer& power_of_ten(PowerMemo& memo, std::size_t e) {
    if (const auto found = memo.find(e); found != memo.end()) return found->second;
    Integer p;
    if (e <= 64) {
        mpz_ui_pow_ui(p.get_mpz_t(), 10, e);
    } else if (const auto below = memo.find(e - 1); below != memo.end()) {
        p = below->second * 10;
    } else {
        const Integer& half = power_of_ten(memo, e / 2);
        multiply(p, half, half);
        if (e % 2 == 1) p *= 10;
    }
    return memo.emplace(e, std::move(p)).first->second;
}

// r = a b for integers of any sign.
void multiply_signed(Integer& r, const Integer& a, const Integer& b) {
    const bool negative = (sgn(a) < 0) != (sgn(b) < 0);
    multiply(r, a, b); // |a| |b| by the transforms, a b by GMP
    mpz_abs(r.get_mpz_t(), r.get_mpz_t());
    if (negative) mpz_neg(r.get_mpz_t(), r.get_mpz_t());
}

// Bits of the reciprocal taken by GMP's division; above, Newton's iteration by our products.
constexpr std::size_t division_bits = std::size_t{64} * 4000;

// About 2^s / d, d > 0, s >= bits(d), to a few units of its last place: only the top bits of
// d are read.  With k = bits(d), t = s - k and y ~ 2^(k + h) / d for h about t / 2, Newton's
// step x = 2^(t - h) (y + y (2^(k + h) - d y) / 2^(k + h)) squares y's relative error.
Integer approximate_reciprocal(const Integer& d, std::size_t s) {
    const std::size_t k = mpz_sizeinbase(d.get_mpz_t(), 2);
    const std::size_t t = s - k;
    // d cut to its top t + 64 bits: a relative change below 2^-(t + 63).
    const std::size_t cut = k > t + 64 ? k - (t + 64) : 0;
    Integer top;
    mpz_tdiv_q_2exp(top.get_mpz_t(), d.get_mpz_t(), cut);
    Integer x;
    if (t <= division_bits) {
        mpz_setbit(x.get_mpz_t(), s - cut);
        mpz_tdiv_q(x.get_mpz_t(), x.get_mpz_t(), top.get_mpz_t());
        return x;
    }
    const std::size_t h = t / 2 + 64;
    const Integer y = approximate_reciprocal(d, k + h);
    // e = 2^(k + h - cut) - top y, about 2^(k - cut) in size; its top bits alone matter.
    Integer e;
    multiply(e, top, y);
    Integer power;
    mpz_setbit(power.get_mpz_t(), k + h - cut);
    e = power - e;
    const std::size_t e_bits = mpz_sizeinbase(e.get_mpz_t(), 2);
    const std::size_t keep = t - h + 128;
    const std::size_t e_cut = e_bits > keep ? e_bits - keep : 0;
    mpz_fdiv_q_2exp(e.get_mpz_t(), e.get_mpz_t(), e_cut);
    Integer correction;
    multiply_signed(correction, y, e);
    // y e 2^(e_cut + cut + t - h) / 2^(k + h): since |e| < 2^(k + h - cut + 1), the shift
    // k + 2h - t - cut - e_cut is at least 127.
    mpz_fdiv_q_2exp(correction.get_mpz_t(), correction.get_mpz_t(), k + 2 * h - t - cut - e_cut);
    mpz_mul_2exp(x.get_mpz_t(), y.get_mpz_t(), t - h);
    x += correction;
    return x;
}

// m = floor(2^s / d) exactly, d > 0, s >= bits(d): Newton's approximation x, then
// m = x + floor((2^s - d x) / d), whose quotient is a few units at most.
void floor_reciprocal(Integer& m, const Integer& d, std::size_t s) {
    m = approximate_reciprocal(d, s);
    Integer r;
    multiply_signed(r, d, m);
    Integer power;
    mpz_setbit(power.get_mpz_t(), s);
    r = power - r;
    Integer q;
    mpz_fdiv_q(q.get_mpz_t(), r.get_mpz_t(), d.get_mpz_t());
    m += q;
}

// m = floor(2^s / 10^e) with at least bits bits, as floor(2^(s - e) / 5^e): the smaller 5^e
// is the cheaper to invert.
void inverse_power(Integer& m, std::size_t& s, const Integer& ten_e, std::size_t e,
                   std::size_t bits) {
    Integer five;
    mpz_tdiv_q_2exp(five.get_mpz_t(), ten_e.get_mpz_t(), e);
    const std::size_t odd_shift = bits + mpz_sizeinbase(five.get_mpz_t(), 2);
    floor_reciprocal(m, five, odd_shift);
    s = odd_shift + e;
}

const DecimalPower& find_power(const DecimalPowers& powers, std::size_t exponent) {
    return *std::lower_bound(powers.powers.begin(), powers.powers.end(), exponent,
                             [](const DecimalPower& p, std::size_t e) { return p.exponent < e; });
}

// Writes the count low digits of v at dst, leading zeros included.
void put_fixed(char* dst, std::uint64_t v, std::size_t count) {
    for (std::size_t i = count; i > 0; --i) {
        dst[i - 1] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

// A leaf: the digits of V = floor(F 10^w / B^P), 19 at a time, each the limb that
// F 10^19 carries out, the fraction shortened as fewer digits remain.
void write_leaf(char* dst, std::size_t width, mp_limb_t* fraction, std::size_t limbs) {
    while (width >= 19) {
        const mp_limb_t digits =
            mpn_mul_1(fraction, fraction, static_cast<mp_size_t>(limbs), ten_19);
        put_fixed(dst, digits, 19);
        dst += 19;
        width -= 19;
        const std::size_t need = std::min(limbs, fraction_limbs(width));
        fraction += limbs - need;
        limbs = need;
    }
    if (width > 0) {
        std::uint64_t scale = 1;
        for (std::size_t i = 0; i < width; ++i)
            scale *= 10;
        put_fixed(dst, mpn_mul_1(fraction, fraction, static_cast<mp_size_t>(limbs), scale), width);
    }
}

// The fraction of the upper half: the top limbs of F plus (1/2 - R / B^P) B^P(hi) / 10^hi,
// from the top three limbs of R and the power's scaled inverse.
std::vector<mp_limb_t> upper_fraction(const std::vector<mp_limb_t>& fraction,
                                      const mp_limb_t* remainder, const DecimalPower& power,
                                      std::size_t upper_limbs) {
    const std::size_t limbs = fraction.size();
    std::vector<mp_limb_t> upper(fraction.end() - static_cast<std::ptrdiff_t>(upper_limbs),
                                 fraction.end());
    mpz_t top_view;
    const Integer top(mpz_roinit_n(top_view, remainder + (limbs - 3), 3));
    Integer shift;
    mpz_setbit(shift.get_mpz_t(), 3 * limb_bits - 1);
    shift -= top; // B^3 / 2 - top
    shift *= power.scaled_inverse;
    mpz_fdiv_q_2exp(shift.get_mpz_t(), shift.get_mpz_t(), 7 * limb_bits);
    const auto n = static_cast<mp_size_t>(upper_limbs);
    const auto sn = static_cast<mp_size_t>(mpz_size(shift.get_mpz_t()));
    if (sn > 0) {
        // The invariant keeps the sum inside [0, B^P(hi)): no carry, no borrow.
        if (shift > 0)
            mpn_add(upper.data(), upper.data(), n, mpz_limbs_read(shift.get_mpz_t()), sn);
        else
            mpn_sub(upper.data(), upper.data(), n, mpz_limbs_read(shift.get_mpz_t()), sn);
    }
    return upper;
}

// A node of the tree: its width digits go at dst, from its fraction.
struct Node {
    char* dst = nullptr;
    std::size_t width = 0;
    std::vector<mp_limb_t> fraction;
};

const DecimalPower& split_power(const DecimalPowers& powers, std::size_t width) {
    return find_power(powers, width - width / 2);
}

// The upper and lower halves of a node wider than a leaf, by the product of its fraction
// with power = 10^upper, or with prepared, power's transforms, when not null.
std::array<Node, 2> split_node(Node node, const DecimalPower& power, const NttPrepared* prepared) {
    const std::size_t lower = node.width / 2;
    const std::size_t upper = node.width - lower;
    const std::size_t limbs = node.fraction.size();
    const std::size_t power_limbs = mpz_size(power.power.get_mpz_t());
    auto product = std::make_unique_for_overwrite<mp_limb_t[]>(wrapped_limbs(limbs));
    wrapped_multiply(product.get(), node.fraction.data(), limbs,
                     mpz_limbs_read(power.power.get_mpz_t()), power_limbs, prepared);
    const std::size_t lower_limbs = fraction_limbs(lower);
    std::vector<mp_limb_t> low(product.get() + (limbs - lower_limbs), product.get() + limbs);
    std::vector<mp_limb_t> high =
        upper_fraction(node.fraction, product.get(), power, fraction_limbs(upper));
    return {Node{node.dst, upper, std::move(high)}, Node{node.dst + upper, lower, std::move(low)}};
}

// threads >= 2: the halves of nodes of thread_digits and more as tasks of the caller's arena.
void write_node(Node node, const DecimalPowers& powers, unsigned threads) {
    if (node.width <= decimal_leaf_digits) {
        write_leaf(node.dst, node.width, node.fraction.data(), node.fraction.size());
        return;
    }
    const std::size_t width = node.width;
    // The product and the fraction are given back before the halves start, which keeps one
    // path's memory near the number's.
    std::array<Node, 2> halves = split_node(std::move(node), split_power(powers, width), nullptr);
    if (threads >= 2 && width >= thread_digits) {
        // Taken by whichever thread of the arena is free.
        tbb::parallel_invoke([&] { write_node(std::move(halves[1]), powers, threads); },
                             [&] { write_node(std::move(halves[0]), powers, threads); });
    } else {
        write_node(std::move(halves[0]), powers, 1);
        write_node(std::move(halves[1]), powers, 1);
    }
}

// Writes the tree of root on one thread, level by level while its splits go to the
// transforms: the powers of a level, one or two (its widths differ by one at most), are
// transformed once for all its nodes, which saves a third of the transforms of each product
// after the first, and given back when the level is done.  Below, each node's subtree goes
// depth first.  (On threads the top levels have too few nodes for this to pay: a level's
// products already run side by side, and the transforms kept would hold more memory.)
void write_levels(Node root, const DecimalPowers& powers) {
    std::vector<Node> nodes;
    nodes.push_back(std::move(root));
    while (!nodes.empty()) {
        // For each power of the level taken by the transforms: its nodes' largest fraction
        // and their count.
        std::map<std::size_t, std::pair<std::size_t, std::size_t>> level;
        for (const Node& node : nodes) {
            if (node.width <= decimal_leaf_digits) continue;
            const DecimalPower& power = split_power(powers, node.width);
            if (!ntt_takes(mpz_size(power.power.get_mpz_t()))) continue;
            auto& [limbs, count] = level[power.exponent];
            limbs = std::max(limbs, node.fraction.size());
            ++count;
        }
        std::map<std::size_t, NttPrepared> prepared;
        for (const auto& [exponent, use] : level) {
            // A single node gains nothing from its power's transforms kept.
            if (use.second < 2) continue;
            const Integer& power = find_power(powers, exponent).power;
            prepared.emplace(exponent, ntt_prepare(mpz_limbs_read(power.get_mpz_t()),
                                                   mpz_size(power.get_mpz_t()), use.first));
        }
        std::vector<Node> next;
        for (Node& node : nodes) {
            const std::size_t exponent = node.width - node.width / 2;
            if (node.width <= decimal_leaf_digits || !level.contains(exponent)) {
                write_node(std::move(node), powers, 1);
                continue;
            }
            const auto kept = prepared.find(exponent);
            const DecimalPower& power = split_power(powers, node.width);
            auto halves = split_node(std::move(node), power,
                                     kept == prepared.end() ? nullptr : &kept->second);
            next.push_back(std::move(halves[0]));
            next.push_back(std::move(halves[1]));
        }
        nodes = std::move(next);
    }
}

// v = q 10^w + r, 0 <= r < 10^w, for 0 <= v < 10^(2w), w = powers.width.  The quotient comes
// from v's top limbs times the inverse, at most two below the true one since every cut lowers
// it, and the exact remainder corrects it.
void split_at_width(Integer& q, Integer& r, mpz_srcptr v, const DecimalPowers& powers) {
    const std::size_t n = mpz_size(v);
    // Limbs of v below 10^w / B: dropping them moves v inverse 2^-shift by less than one.
    const std::size_t power_limbs = (mpz_sizeinbase(powers.whole.get_mpz_t(), 2) - 1) / limb_bits;
    const std::size_t dropped = std::min(n, power_limbs > 0 ? power_limbs - 1 : 0);
    mpz_t top_view;
    const mpz_srcptr top =
        mpz_roinit_n(top_view, mpz_limbs_read(v) + dropped, static_cast<mp_size_t>(n - dropped));
    multiply(q, Integer(top), powers.inverse);
    mpz_tdiv_q_2exp(q.get_mpz_t(), q.get_mpz_t(), powers.shift - limb_bits * dropped);
    multiply(r, q, powers.whole);
    mpz_sub(r.get_mpz_t(), v, r.get_mpz_t());
    Integer carry;
    mpz_fdiv_qr(carry.get_mpz_t(), r.get_mpz_t(), r.get_mpz_t(), powers.whole.get_mpz_t());
    q += carry;
}

// Writes the width digits of the magnitude held in limbs.
// NOLINTNEXTLINE(readability-non-const-parameter): the digits go through the tree's nodes.
void write_magnitude(char* dst, Integer v, const DecimalPowers& powers, unsigned threads) {
    const std::size_t limbs = fraction_limbs(powers.width);
    // (2v + 1) inverse 2^-(shift + 1) ~ (v + 1/2) / 10^width, scaled by B^limbs.
    mpz_mul_2exp(v.get_mpz_t(), v.get_mpz_t(), 1);
    mpz_add_ui(v.get_mpz_t(), v.get_mpz_t(), 1);
    Integer scaled;
    multiply(scaled, v, powers.inverse);
    Integer().swap(v);
    mpz_tdiv_q_2exp(scaled.get_mpz_t(), scaled.get_mpz_t(), powers.shift + 1 - limb_bits * limbs);
    std::vector<mp_limb_t> fraction(limbs);
    const std::size_t have = mpz_size(scaled.get_mpz_t());
    std::copy_n(mpz_limbs_read(scaled.get_mpz_t()), std::min(have, limbs), fraction.begin());
    Integer().swap(scaled);
    Node root{dst, powers.width, std::move(fraction)};
    if (threads >= 2)
        write_node(std::move(root), powers, threads);
    else
        write_levels(std::move(root), powers);
}

} // namespace

DecimalPowers decimal_powers(std::size_t width, unsigned threads) {
    DecimalPowers powers;
    powers.width = width;
    std::set<std::size_t> exponents;
    for (std::set<std::size_t> level{width}; !level.empty();) {
        std::set<std::size_t> next;
        for (const std::size_t w : level) {
            if (w <= decimal_leaf_digits) continue;
            exponents.insert(w - w / 2);
            next.insert(w / 2);
            next.insert(w - w / 2);
        }
        level = std::move(next);
    }
    PowerMemo memo;
    powers.whole = power_of_ten(memo, width);
    const auto split_powers = [&] {
        for (const std::size_t e : exponents) {
            DecimalPower p;
            p.exponent = e;
            p.power = power_of_ten(memo, e);
            // floor(B^(P(e) + 4) / 10^e) from the top four limbs of 10^e.
            const std::size_t n = mpz_size(p.power.get_mpz_t());
            const std::size_t dropped = n - std::min<std::size_t>(n, 4);
            Integer top;
            mpz_tdiv_q_2exp(top.get_mpz_t(), p.power.get_mpz_t(), limb_bits * dropped);
            Integer scale;
            mpz_setbit(scale.get_mpz_t(), limb_bits * (fraction_limbs(e) + 4 - dropped));
            mpz_tdiv_q(p.scaled_inverse.get_mpz_t(), scale.get_mpz_t(), top.get_mpz_t());
            powers.powers.push_back(std::move(p));
        }
    };
    const auto inverse = [&] {
        inverse_power(powers.inverse, powers.shift, powers.whole, width,
                      limb_bits * (fraction_limbs(width) + 2));
    };
    if (threads >= 2) {
        // The memo and the list on one thread, the inverse of powers.whole on the other.
        const std::jthread other(split_powers);
        inverse();
    } else {
        split_powers();
        inverse();
    }
    return powers;
}

std::shared_ptr<const DecimalPowers> shared_decimal_powers(std::size_t width, unsigned threads) {
    // The last two tables: x and y of one answer, even when their halves' widths differ.
    static std::mutex lock;
    static std::array<std::shared_ptr<const DecimalPowers>, 2> kept;
    const std::scoped_lock hold(lock);
    for (const auto& table : kept)
        if (table && table->width == width) return table;
    kept[1] = std::move(kept[0]);
    kept[0] = std::make_shared<const DecimalPowers>(decimal_powers(width, threads));
    return kept[0];
}

void write_decimal_digits(char* dst, const Integer& v, const DecimalPowers& powers,
                          unsigned threads) {
    if (threads < 2) {
        write_magnitude(dst, v, powers, 1);
        return;
    }
    tbb::task_arena(arena_threads(threads)).execute([&] {
        write_magnitude(dst, v, powers, threads);
    });
}

std::size_t decimal_room(const Integer& v) {
    const std::size_t digits = mpz_sizeinbase(v.get_mpz_t(), 10);
    return digits + 2 + digits / 64 + 64;
}

std::size_t decimal_half_width(std::size_t digits) {
    const std::size_t half = (digits + 1) / 2;
    std::size_t grain = 1;
    while (grain * 512 <= half)
        grain *= 2;
    return (half + grain - 1) / grain * grain;
}

namespace {

bool takes_tree(std::size_t limbs, unsigned threads) {
    return limbs >= (threads < 2 ? decimal_one_thread_limbs : decimal_threshold_limbs);
}

} // namespace

std::shared_ptr<const DecimalPowers> prepare_decimal(std::size_t digits, unsigned threads) {
    if (digits == 0) return nullptr;
    // 10^(digits - 1) <= v: about this many limbs at least.
    const auto limbs = static_cast<std::size_t>(static_cast<double>(digits - 1) * 0.0519051265);
    if (!takes_tree(limbs + 1, threads)) return nullptr;
    const std::size_t half = decimal_half_width(digits);
    return shared_decimal_powers(threads < 2 ? 2 * half : half, threads);
}

std::size_t write_decimal(char* dst, const Integer& v, unsigned threads) {
    const std::size_t n = mpz_size(v.get_mpz_t());
    if (!takes_tree(n, threads)) {
        mpz_get_str(dst, 10, v.get_mpz_t());
        return std::strlen(dst);
    }
    char* at = dst;
    if (v < 0) *at++ = '-';
    mpz_t view;
    mpz_roinit_n(view, mpz_limbs_read(v.get_mpz_t()), static_cast<mp_size_t>(n));
    const std::size_t half = decimal_half_width(mpz_sizeinbase(view, 10));
    const std::size_t width = 2 * half;
    if (threads < 2) {
        // The whole tree from its root, with one table for x and y.
        write_magnitude(at, Integer(view), *shared_decimal_powers(width), 1);
    } else {
        // |v| = q 10^half + r, then both halves through the tree side by side.
        const std::shared_ptr<const DecimalPowers> powers = shared_decimal_powers(half, threads);
        Integer q;
        Integer r;
        split_at_width(q, r, view, *powers);
        tbb::task_arena(arena_threads(threads)).execute([&] {
            tbb::parallel_invoke(
                [&] { write_magnitude(at + half, std::move(r), *powers, threads); },
                [&] { write_magnitude(at, std::move(q), *powers, threads); });
        });
    }
    const std::size_t zeros = static_cast<std::size_t>(
        std::find_if(at, at + width, [](char c) { return c != '0'; }) - at);
    std::memmove(at, at + zeros, width - zeros);
    return static_cast<std::size_t>(at - dst) + (width - zeros);
}

} // namespace contfrac
