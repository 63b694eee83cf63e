#include "kernel.hpp"

#include "kernel_sieve.hpp"
#include "kernel_walk.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

// The walk to the centre.  sqrt(n) = [a0; a1, ..., aT] has the complete quotients
// xi_k = (P_k + sqrt n) / Q_k, P_1 = a0, Q_0 = 1, Q_1 = n - a0^2, and
//   a_k = floor((a0 + P_k) / Q_k),  P_{k+1} = a_k Q_k - P_k,
//   Q_{k+1} = Q_{k-1} + a_k (P_k - P_{k+1})    (from Q_k Q_{k+1} = n - P_{k+1}^2).
// The period is symmetric: Q_k = Q_{T-k} and P_k = P_{T+1-k}.  So T = 2m is even exactly when
// P_m = P_{m+1} first (at k = m), and T = 2m + 1 odd exactly when Q_m = Q_{m+1} first; the walk
// stops there, after m steps, which is half the period.
//
// The unit at the end of the first period is x + y sqrt n = xi_1 xi_2 ... xi_T.  Pairing xi_k
// with xi_{T+1-k} = (P_k + sqrt n) / Q_{k-1}, and writing A = prod_{k=1..m} (P_k + sqrt n) and
// B = prod_{k=1..m} Q_k,
//   T = 2m:      x + y sqrt n = A^2 Q_m / B^2,
//   T = 2m + 1:  x + y sqrt n = A^2 (P_{m+1} + sqrt n) / B^2,
// so R = 2 ln(A / B) + ln(Q_m or P_{m+1} + sqrt n), one logarithm at the end.
//
// Below 2^62 every quantity of the walk is an integer below 2^32 (P_k <= a0 < 2^31,
// Q_k < 2 sqrt n, a_k Q_k <= a0 + P_k, |Q_{k+1} - Q_{k-1}| < 2^32), so doubles hold them
// exactly, and n itself is needed only to start.  The quotient is exact too: for integers
// x < 2^32 and q >= 1 the rounded x / q is x / q when that is an integer, and otherwise lies
// at least 1/q below the next integer, a relative gap of 1/x > 2^-32, far more than the
// rounding of 2^-53; so its floor is floor(x / q).  That floor, below 2^32, is taken as
// (v + 2^52) - 2^52, v rounded to the nearest integer (exact in double arithmetic, which
// FLT_EVAL_METHOD == 0 guarantees and no contraction touches), less one where that is above v.
//
// The error of the regulator.  Let u = 2^-53 and m the steps walked.  r = fl(sqrt(fl(n))) is
// within 1.51 u sqrt n of sqrt n, so each factor fl(P_k + r) is (P_k + sqrt n)(1 + t),
// |t| <= 2.52 u; the m - 1 products of each of A and B round by u each (the Q_k are exact and
// the scalings by powers of two exact, neither overflowing nor underflowing, see rescale).
// So |ln A' - ln A| <= 3.53 m u and |ln B' - ln B| <= 1.01 m u (with |ln(1 + t)| <= 1.0001 |t|).
// At the end y = (A'/B')^2 * last, scaled by 2^-E, takes one rounding for the quotient, one
// for the square and one for the product, and the odd case's last factor 2.52 u: the
// relative error of y is at most 2 (4.54 m u + u) + 4.52 u.  The logarithm of y (|ln y| < 25)
// is within one ulp, 32 u, as glibc's is; E ln 2 with the rounded ln 2 and its product is
// within 1.2 |E| u <= 1.74 (R + 25) u; the last sum rounds by R u.  Altogether
//   |R' - R| <= u (9.1 m + 2.8 R + 83),
// and the bound handed on is u (10 m + 4 R' + 128), which covers it with room for R' != R.

namespace contfrac {

namespace {

static_assert(FLT_EVAL_METHOD == 0, "the floor of the quotient needs double arithmetic");

using std::uint64_t;

// Four lanes of doubles; on a processor without AVX the compiler splits them in pairs.
using Vec = double __attribute__((vector_size(32)));
using Mask = long long __attribute__((vector_size(32)));

constexpr std::size_t groups = 8; // 32 n walked side by side
constexpr std::size_t lane_count = groups * 4;

// How many n are sieved and walked together: their results are put in order before the
// records are taken.
constexpr uint64_t segment_size = 1U << 14U;

constexpr double ulp_half = 0x1p-53;

// The products are scaled down by 2^-256 when past 2^256, every rescale_steps steps.  Each
// factor is at least 1 and below 2^32, so between two checks a product grows from below 2^256
// to below 2^512: always a normal double at least 1.
constexpr uint64_t rescale_steps = 8;
constexpr double rescale_top = 0x1p256;
constexpr double rescale_factor = 0x1p-256;

// The regulator from the half period: num = A 2^-num_exp, den = B 2^-den_exp, last = Q_m or
// P_{m+1} + r; and its bound after m steps (see above).
WalkedRadicand finish(uint64_t period, uint64_t steps, double num, double num_exp, double den,
                      double den_exp, double last) {
    int num_more = 0;
    int den_more = 0;
    const double num_mantissa = std::frexp(num, &num_more);
    const double den_mantissa = std::frexp(den, &den_more);
    const double ratio = num_mantissa / den_mantissa;
    const double exponent = 2 * ((num_exp + num_more) - (den_exp + den_more));
    const double regulator = std::log(ratio * ratio * last) + exponent * 0.69314718055994530942;
    const double bound =
        ulp_half * (10 * static_cast<double>(steps) + 4 * std::fabs(regulator) + 128);
    return {period, regulator, bound};
}

// The lanes' state at step k: P_k, Q_k, Q_{k-1}, a0, r = fl(sqrt n), the products of the
// P_j + r and of the Q_j for j < k, scaled, with their exponents.
struct Lanes {
    std::array<Vec, groups> p, q, q_before, root_floor, root, num, num_exp, den, den_exp;
    std::array<uint64_t, lane_count> index{}; // in the stretch; no_index: idle
    std::array<uint64_t, lane_count> start{}; // the step count when the lane began
};

// Steps the lanes of the first active groups until one reaches its centre, and sets the masks
// of the lanes whose P and whose Q repeated.  steps counts the steps taken, for all lanes
// alike.  Inlined into a portable and an AVX2 caller, it is compiled once for each.
[[gnu::always_inline]] inline void step_to_centre(Lanes& s, std::size_t active, uint64_t& steps,
                                                  std::array<Mask, groups>& even,
                                                  std::array<Mask, groups>& odd) {
    const Vec magic = {0x1p52, 0x1p52, 0x1p52, 0x1p52};
    for (;;) {
        Mask any = {0, 0, 0, 0};
        for (std::size_t g = 0; g < active; ++g) {
            const Vec p = s.p[g];
            const Vec q = s.q[g];
            s.num[g] *= p + s.root[g];
            s.den[g] *= q;
            const Vec quotient = (s.root_floor[g] + p) / q;
            // floor: the nearest integer by the magic sum, one less where that is above.
            const Vec nearest = (quotient + magic) - magic;
            const Vec a = nearest > quotient ? nearest - 1 : nearest;
            const Vec p_next = a * q - p;
            const Vec q_next = s.q_before[g] + a * (p - p_next);
            even[g] = p_next == p;
            odd[g] = q_next == q;
            any |= even[g] | odd[g];
            s.p[g] = p_next;
            s.q_before[g] = q;
            s.q[g] = q_next;
        }
        ++steps;
        if (steps % rescale_steps == 0) {
            for (std::size_t g = 0; g < active; ++g) {
                const Mask big_num = s.num[g] > rescale_top;
                const Mask big_den = s.den[g] > rescale_top;
                const Vec one = {1, 1, 1, 1};
                const Vec zero = {0, 0, 0, 0};
                const Vec scale = {rescale_factor, rescale_factor, rescale_factor, rescale_factor};
                const Vec shift = {256, 256, 256, 256};
                s.num[g] *= big_num ? scale : one;
                s.num_exp[g] += big_num ? shift : zero;
                s.den[g] *= big_den ? scale : one;
                s.den_exp[g] += big_den ? shift : zero;
            }
        }
        if ((any[0] | any[1] | any[2] | any[3]) != 0) return;
    }
}

void step_portable(Lanes& s, std::size_t active, uint64_t& steps, std::array<Mask, groups>& even,
                   std::array<Mask, groups>& odd) {
    step_to_centre(s, active, steps, even, odd);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2,fma")]] void step_avx2(Lanes& s, std::size_t active, uint64_t& steps,
                                           std::array<Mask, groups>& even,
                                           std::array<Mask, groups>& odd) {
    step_to_centre(s, active, steps, even, odd);
}
#endif

using StepFunction = void (*)(Lanes&, std::size_t, uint64_t&, std::array<Mask, groups>&,
                              std::array<Mask, groups>&);

StepFunction choose_step() {
    const char* forced = std::getenv("CONTFRAC_SURVEY_KERNEL");
    if (forced != nullptr && std::string_view(forced) == "portable") return step_portable;
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return step_avx2;
#endif
    return step_portable;
}

// A lane with nothing to do walks a long period whose result is thrown away.
constexpr uint64_t idle_n = (uint64_t{1} << 61U) - 1;

// The index of an idle lane.
constexpr uint64_t no_index = ~uint64_t{0};

void start_lane(Lanes& s, std::size_t lane, uint64_t n, uint64_t root_floor, uint64_t index,
                uint64_t steps) {
    const std::size_t g = lane / 4;
    const std::size_t j = lane % 4;
    s.p[g][j] = static_cast<double>(root_floor);
    s.q[g][j] = static_cast<double>(n - root_floor * root_floor);
    s.q_before[g][j] = 1;
    s.root_floor[g][j] = static_cast<double>(root_floor);
    s.root[g][j] = std::sqrt(static_cast<double>(n));
    s.num[g][j] = 1;
    s.num_exp[g][j] = 0;
    s.den[g][j] = 1;
    s.den_exp[g][j] = 0;
    s.index[lane] = index;
    s.start[lane] = steps;
}

void move_lane(Lanes& s, std::size_t from, std::size_t to) {
    const std::size_t g = from / 4;
    const std::size_t j = from % 4;
    const std::size_t h = to / 4;
    const std::size_t i = to % 4;
    for (const auto field :
         {&Lanes::p, &Lanes::q, &Lanes::q_before, &Lanes::root_floor, &Lanes::root, &Lanes::num,
          &Lanes::num_exp, &Lanes::den, &Lanes::den_exp})
        (s.*field)[h][i] = (s.*field)[g][j];
    s.index[to] = s.index[from];
    s.start[to] = s.start[from];
}

} // namespace

// Every non-square is handed to a lane in turn, and its result put in place when it is done.
void walk_stretch(uint64_t first, uint64_t count, std::vector<WalkedRadicand>& walked) {
    static const StepFunction step = choose_step();
    walked.assign(count, WalkedRadicand{});
    Lanes s{};
    uint64_t steps = 0;
    const uint64_t idle_root = word_isqrt(idle_n);
    for (std::size_t lane = 0; lane < lane_count; ++lane)
        start_lane(s, lane, idle_n, idle_root, no_index, steps);

    // The next n to hand out, with its floor root.
    uint64_t next = 0;
    uint64_t root_floor = word_isqrt(first);
    std::size_t busy = 0;
    // Fills the lane with the next non-square that needs a walk; n = a0^2 + 1 has T = 1 and
    // no walk.  Returns whether one was left.
    const auto hand_out = [&](std::size_t lane) {
        while (next < count) {
            const uint64_t n = first + next;
            const uint64_t index = next++;
            if ((root_floor + 1) * (root_floor + 1) == n) ++root_floor;
            const uint64_t excess = n - root_floor * root_floor;
            if (excess == 0) continue;
            if (excess == 1) {
                const double last =
                    static_cast<double>(root_floor) + std::sqrt(static_cast<double>(n));
                walked[index] = finish(1, 0, 1, 0, 1, 0, last);
                continue;
            }
            start_lane(s, lane, n, root_floor, index, steps);
            return true;
        }
        start_lane(s, lane, idle_n, idle_root, no_index, steps);
        return false;
    };
    for (std::size_t lane = 0; lane < lane_count; ++lane)
        if (hand_out(lane)) ++busy;

    std::array<Mask, groups> even{};
    std::array<Mask, groups> odd{};
    std::size_t active = groups;
    while (busy != 0) {
        step(s, active, steps, even, odd);
        for (std::size_t lane = 0; lane < 4 * active; ++lane) {
            const std::size_t g = lane / 4;
            const std::size_t j = lane % 4;
            if (even[g][j] == 0 && odd[g][j] == 0) continue;
            const uint64_t index = s.index[lane];
            if (index != no_index) {
                const uint64_t half = steps - s.start[lane];
                // Even: the state is now P_{m+1} = P_m, Q_{m+1}, and q_before = Q_m.
                // Odd: Q_{m+1} = Q_m and p = P_{m+1}.
                const bool is_even = even[g][j] != 0;
                const uint64_t period = is_even ? 2 * half : 2 * half + 1;
                const double last = is_even ? s.q_before[g][j] : s.p[g][j] + s.root[g][j];
                walked[index] = finish(period, half, s.num[g][j], s.num_exp[g][j], s.den[g][j],
                                       s.den_exp[g][j], last);
                if (!hand_out(lane)) --busy;
            } else {
                start_lane(s, lane, idle_n, idle_root, no_index, steps);
            }
        }
        // Once nothing is left to hand out, the lanes still busy are gathered into as few
        // groups as hold them, so that the last long walks do not drag idle groups along.
        if (next == count && busy <= 4 * (active - 1)) {
            std::size_t to = 0;
            for (std::size_t lane = 0; lane < 4 * active; ++lane)
                if (s.index[lane] != no_index) move_lane(s, lane, to++);
            for (; to < 4 * active; ++to)
                start_lane(s, to, idle_n, idle_root, no_index, steps);
            active = (busy + 3) / 4;
        }
    }
}

namespace {

// The periods of a block, counted in a table for the short ones, which are nearly all, and in a
// list for the rest.  The table is the thread's own, kept from block to block and left zero: a
// new one for each block would cost more in page faults than the block's counting.
struct PeriodTally {
    static constexpr uint64_t table_size = uint64_t{1} << 16U;
    std::vector<uint64_t>& table;
    uint64_t longest = 0;
    std::vector<uint64_t> longer;

    static std::vector<uint64_t>& thread_table() {
        thread_local std::vector<uint64_t> table(table_size);
        return table;
    }

    PeriodTally() : table(thread_table()) {}
    PeriodTally(const PeriodTally&) = delete;
    PeriodTally& operator=(const PeriodTally&) = delete;
    // A block left by an exception leaves the table zero too.
    ~PeriodTally() {
        std::fill(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(longest) + 1, 0);
    }

    void add(uint64_t t) {
        if (t >= table_size) {
            longer.push_back(t);
            return;
        }
        ++table[t];
        longest = std::max(longest, t);
    }

    std::vector<PeriodCount> counts() {
        std::vector<PeriodCount> out;
        for (uint64_t t = 0; t <= longest; ++t)
            if (table[t] != 0) {
                out.push_back({t, table[t]});
                table[t] = 0;
            }
        longest = 0;
        std::sort(longer.begin(), longer.end());
        for (const uint64_t t : longer) {
            if (out.empty() || out.back().period != t) out.push_back({t, 0});
            ++out.back().count;
        }
        return out;
    }
};

} // namespace

BlockTally walk_block(uint64_t first, uint64_t last) {
    BlockTally tally;
    PeriodTally periods;
    uint64_t longest = 0;
    double greatest_low = -1;
    std::vector<WalkedRadicand> walked;
    std::vector<char> eligible;
    for (uint64_t low = first;;) {
        const uint64_t high = last - low < segment_size ? last : low + segment_size - 1;
        sieve_eligible(low, high, eligible);
        walk_stretch(low, high - low + 1, walked);
        for (uint64_t i = 0; i < walked.size(); ++i) {
            const WalkedRadicand& w = walked[i];
            if (w.period == 0) continue;
            const uint64_t n = low + i;
            ++tally.radicands;
            tally.period_sum += w.period;
            const bool odd = w.period % 2 == 1;
            tally.odd_periods += odd ? 1 : 0;
            if (eligible[i] != 0) {
                ++tally.eligible;
                tally.eligible_odd += odd ? 1 : 0;
            }
            periods.add(w.period);
            if (w.period > longest) {
                longest = w.period;
                tally.period_records.push_back({n, w.period});
            }
            if (w.regulator + w.bound > greatest_low) {
                tally.regulator_candidates.push_back({n, w.regulator, w.bound});
                greatest_low = std::max(greatest_low, w.regulator - w.bound);
            }
        }
        if (high == last) break;
        low = high + 1;
    }
    tally.histogram = periods.counts();
    return tally;
}

} // namespace contfrac
