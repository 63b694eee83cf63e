// The nearest-integer and backward continued fractions, read off the regular one.
//
// Nearest.  Let the tail be y = c + 1/t with t = [a; ...] the regular tail after c.  Then
// y - c = 1/t < 1/2 exactly when t > 2: a >= 3, or a = 2 with more terms.  Rounding down keeps
// the tail t; rounding up leaves 1/t - 1 = -(t - 1)/t, whose inverse is -t/(t - 1) = -(t' + 1)
// when a = 1 and t = 1 + 1/t'.  The tie t = 2 (a = 2, the last term) rounds up to the tail -2.
// A negative tail y = -(c + 1/t) rounds to -c when 1/t <= 1/2 (a >= 2), with the tail -t, and
// to -c - 1 when a = 1, with the tail t' + 1.
//
// Backward.  The tail y = c + 1/t has ceiling c + 1 and leaves 1/(1 - 1/t) = 1 + 1/(t - 1): a
// run of twos, one for each unit of a - 1, then the tail a' + 1 + 1/t'' with a' the term after
// a.  A tail that is an integer c ends the expansion with c.

#include "engine/expansions/kinds.hpp"

#include <deque>
#include <stdexcept>

#include "engine/reals/polynomial_roots.hpp"

namespace contfrac {
namespace {

constexpr std::uint64_t big_flag = std::uint64_t{1} << 63;

bool has(const RegularTerms& r, std::size_t k) {
    return r.period > 0 || k < r.words.size();
}

std::size_t place(const RegularTerms& r, std::size_t k) {
    if (r.period == 0 || k < r.periodic_from) return k;
    return r.periodic_from + (k - r.periodic_from) % r.period;
}

// A term after the first as 1, 2 or 3 for any term >= 3.
int category(const RegularTerms& r, std::size_t k) {
    const std::uint64_t w = r.words[place(r, k)];
    if ((w & big_flag) != 0 || w >= 3) return 3;
    return static_cast<int>(w);
}

void term_at(const RegularTerms& r, std::size_t k, Integer& out) {
    const std::uint64_t w = r.words[place(r, k)];
    if ((w & big_flag) != 0)
        out = r.big[w & ~big_flag];
    else
        mpz_set_ui(out.get_mpz_t(), w);
}

// Keeps a periodic list's state canonical, so that equal states are equal tails: next stays in
// [periodic_from + 1, periodic_from + 1 + period) once there, where c = a_{next-1} is periodic
// too.  A backward state past its term c + 1 reads a_next on alone: raised is dropped and next
// kept in [periodic_from, periodic_from + period).
void reduce(KindCursor& c, const RegularTerms& r) {
    std::size_t low = r.periodic_from + 1;
    if (c.kind == Kind::backward && c.phase != 0) {
        c.raised = false;
        low = r.periodic_from;
    }
    if (r.period > 0 && c.next >= low + r.period) c.next = low + (c.next - low) % r.period;
}

// Sets term to +-(c + extra), count to 1.
void put_head(const KindCursor& c, const RegularTerms& r, int extra, Integer* term,
              Integer* count) {
    if (count != nullptr) *count = 1;
    if (term == nullptr) return;
    term_at(r, c.next - 1, *term);
    *term += (c.raised ? 1 : 0) + extra;
    if (c.negative) *term = -*term;
}

KindStep nearest_step(KindCursor& c, const RegularTerms& r, Integer* term, Integer* count) {
    if (c.done) return KindStep::end;
    if (!has(r, c.next)) {
        if (!r.ends) return KindStep::undecided;
        put_head(c, r, 0, term, count);
        c.done = true;
        return KindStep::item;
    }
    const int a = category(r, c.next);
    const bool after = has(r, c.next + 1);
    const bool settled = after || r.ends;
    if (a == 3 || (a == 2 && (after || c.negative))) {
        // Rounded towards zero: the tail keeps its sign, t or -t.
        put_head(c, r, 0, term, count);
        c.raised = false;
        c.next += 1;
    } else if (!settled) {
        return KindStep::undecided;
    } else if (a == 2) {
        // The tie c + 1/2 goes up to c + 1, leaving the last tail -2.
        put_head(c, r, 1, term, count);
        c.negative = true;
        c.raised = false;
        c.next += 1;
    } else if (after) {
        // a = 1: rounded away from zero, the tail -(t' + 1) or t' + 1.
        put_head(c, r, 1, term, count);
        c.negative = !c.negative;
        c.raised = true;
        c.next += 2;
    } else {
        // A last term 1: [..., c, 1] is [..., c + 1].
        put_head(c, r, 1, term, count);
        c.done = true;
    }
    reduce(c, r);
    return KindStep::item;
}

KindStep backward_step(KindCursor& c, const RegularTerms& r, Integer* term, Integer* count) {
    for (;;) {
        if (c.done) return KindStep::end;
        if (c.phase == 0) {
            if (!has(r, c.next)) {
                if (!r.ends) return KindStep::undecided;
                put_head(c, r, 0, term, count);
                c.done = true;
                return KindStep::item;
            }
            put_head(c, r, 1, term, count);
            c.phase = 1;
            reduce(c, r);
            return KindStep::item;
        }
        if (c.phase == 1) {
            c.phase = 2;
            reduce(c, r);
            if (category(r, c.next) == 1) continue; // a = 1: no twos
            if (term != nullptr) *term = 2;
            if (count != nullptr) {
                term_at(r, c.next, *count);
                *count -= 1;
            }
            return KindStep::item;
        }
        if (!has(r, c.next + 1)) {
            if (!r.ends) return KindStep::undecided;
            c.done = true;
            return KindStep::end;
        }
        c.phase = 0;
        c.raised = true;
        c.next += 2;
        reduce(c, r);
    }
}

KindCursor start(Kind kind) {
    KindCursor c;
    c.kind = kind;
    return c;
}

// One item and its count, or none.
struct Item {
    Integer term;
    Integer count;
};

} // namespace

std::string_view kind_name(Kind kind) {
    switch (kind) {
    case Kind::nearest:
        return "nearest";
    case Kind::backward:
        return "backward";
    case Kind::regular:
        break;
    }
    return "regular";
}

std::optional<Kind> kind_named(std::string_view name) {
    for (const Kind kind : {Kind::regular, Kind::nearest, Kind::backward})
        if (name == kind_name(kind)) return kind;
    return std::nullopt;
}

void push_regular(RegularTerms& terms, const Integer& a) {
    if (a >= 0 && mpz_sizeinbase(a.get_mpz_t(), 2) < 64) {
        terms.words.push_back(mpz_get_ui(a.get_mpz_t()));
    } else {
        terms.words.push_back(big_flag | terms.big.size());
        terms.big.push_back(a);
    }
}

void push_regular(RegularTerms& terms, std::uint64_t a) {
    if (a < big_flag)
        terms.words.push_back(a);
    else
        push_regular(terms, Integer(static_cast<unsigned long>(a)));
}

RegularTerms finite_regular(std::span<const Integer> terms, bool ends) {
    RegularTerms r;
    r.words.reserve(terms.size());
    for (const Integer& a : terms)
        push_regular(r, a);
    r.ends = ends;
    return r;
}

RegularTerms sqrt_regular_terms(const Integer& n, const Progress& progress) {
    RegularTerms regular;
    const Integer root = sqrt(n);
    push_regular(regular, root);
    regular.periodic_from = 1;
    if (root * root != n)
        regular.period = for_each_period_term(
                             n, [&](const auto& a) { push_regular(regular, a); }, progress)
                             .period;
    return regular;
}

RegularTerms regular_terms_of(const QuadraticIrrational& x) {
    RegularTerms regular;
    const PeriodShape shape =
        for_each_periodic_term(x, [&](const Integer& a, bool) { push_regular(regular, a); });
    regular.periodic_from = shape.period > 0 ? shape.preperiod : 0;
    regular.period = shape.period;
    return regular;
}

KindStep next_kind_item(KindCursor& cursor, const RegularTerms& regular, Integer* term,
                        Integer* count) {
    if (regular.words.empty()) return regular.ends ? KindStep::end : KindStep::undecided;
    if (cursor.kind == Kind::backward) return backward_step(cursor, regular, term, count);
    return nearest_step(cursor, regular, term, count);
}

KindReader kind_reader(Kind kind) {
    KindReader reader;
    reader.regular.ends = false;
    reader.cursor = start(kind);
    return reader;
}

void read_regular(KindReader& reader, const Integer& a, std::uint64_t limit,
                  const std::function<void(const Integer& a)>& on) {
    push_regular(reader.regular, a);
    Item item;
    while (reader.read < limit) {
        // A run of twos is whole once its term is known, and taken at once; an undecided item
        // leaves the cursor where it was, to be tried with the next term.
        const KindCursor before = reader.cursor;
        if (next_kind_item(reader.cursor, reader.regular, &item.term, &item.count) !=
            KindStep::item) {
            reader.cursor = before;
            return;
        }
        for (; item.count > 0 && reader.read < limit; item.count -= 1, ++reader.read)
            on(item.term);
    }
}

std::uint64_t regular_terms_for(Kind kind, std::uint64_t count) {
    const std::uint64_t base = kind == Kind::nearest ? count : count / 2;
    const std::uint64_t extra = kind == Kind::nearest ? count / 2 + 8 : 8;
    return base > UINT64_MAX - extra ? UINT64_MAX : base + extra;
}

std::uint64_t for_each_certified_kind_term(Kind kind, std::uint64_t count,
                                           const RegularSource& regular,
                                           const std::function<void(const Integer& a)>& on) {
    std::uint64_t passed = 0;
    for (std::uint64_t asked = regular_terms_for(kind, count);;
         asked = asked > UINT64_MAX / 2 ? UINT64_MAX : 2 * asked) {
        KindReader reader = kind_reader(kind);
        const std::uint64_t got = regular(asked, [&](const Integer& a) {
            read_regular(reader, a, count, [&](const Integer& b) {
                // A longer try decides the same first terms again: only those beyond go on.
                if (reader.read >= passed) {
                    on(b);
                    ++passed;
                }
            });
        });
        if (passed == count || got < asked) return passed;
    }
}

std::vector<RegularTerms> kind_root_terms(Kind kind, std::span<const Fraction> coefficients,
                                          std::uint64_t count, const StepReport& report) {
    for (std::uint64_t asked = regular_terms_for(kind, count);; asked *= 2) {
        std::vector<RegularTerms> roots;
        bool enough = true;
        for (const std::vector<Integer>& terms : real_root_terms(coefficients, asked, report)) {
            roots.push_back(finite_regular(terms, terms.size() < asked));
            if (!roots.back().ends &&
                for_each_kind_term(kind, roots.back(), count, [](const Integer&) {}) < count)
                enough = false;
        }
        if (enough) return roots;
    }
}

std::uint64_t kind_term_count(Kind kind, const RegularTerms& regular, std::uint64_t limit) {
    KindCursor c = start(kind);
    Item item;
    Integer done = 0;
    while (done < limit && next_kind_item(c, regular, nullptr, &item.count) == KindStep::item)
        done += item.count;
    return done >= limit ? limit : done.get_ui();
}

std::uint64_t for_each_kind_term(Kind kind, const RegularTerms& regular, std::uint64_t limit,
                                 const std::function<void(const Integer& a)>& on) {
    KindCursor c = start(kind);
    Item item;
    std::uint64_t done = 0;
    while (done < limit && next_kind_item(c, regular, &item.term, &item.count) == KindStep::item) {
        for (; item.count > 0 && done < limit; item.count -= 1, ++done)
            on(item.term);
    }
    return done;
}

// How many terms the pre-period's end shares with the period's, which repeats before itself
// (whole: its every item is held).  A state stands for its tail, but for the few that hold a
// term of the regular pre-period next to a periodic tail: the first, and those at the
// pre-period's end, whose c may be a periodic tail's c written another way (-3 + 1/t as
// -(2 + 1/t'), a_{s-1} + 1 for a_s).  A run of twos, too, can turn periodic inside it, where a
// shorter run of the pre-period ends as a longer one of the period does.
Integer shared_end(const std::deque<Item>& pre, const std::deque<Item>& period, bool whole) {
    Integer shared = 0;
    if (pre.empty() || period.empty()) return shared;
    std::size_t i = pre.size() - 1;
    std::size_t j = period.size() - 1;
    Integer pre_left = pre[i].count;
    Integer period_left = period[j].count;
    while (pre[i].term == period[j].term) {
        const Integer take = pre_left < period_left ? pre_left : period_left;
        shared += take;
        pre_left -= take;
        period_left -= take;
        if (pre_left == 0) {
            if (i == 0) break;
            pre_left = pre[--i].count;
        }
        if (period_left == 0) {
            if (j == 0 && !whole) break;
            j = j == 0 ? period.size() - 1 : j - 1;
            period_left = period[j].count;
        }
    }
    return shared;
}

KindShape kind_shape(Kind kind, const RegularTerms& periodic) {
    if (periodic.period == 0) throw std::invalid_argument("kind_shape: no period");
    // Floyd's cycle over the machine's states, each step one item: mu items before the cycle,
    // lambda in it.  A state determines its tail, and within the period a tail its state, so
    // lambda is the minimal period in items; mu can end past the period's start by the shared
    // end below.
    const auto step = [&](KindCursor& x) { next_kind_item(x, periodic, nullptr, nullptr); };
    const KindCursor origin = start(kind);
    KindCursor slow = origin;
    KindCursor fast = origin;
    do {
        step(slow);
        step(fast);
        step(fast);
    } while (slow != fast);
    std::uint64_t mu = 0;
    for (slow = origin; slow != fast; ++mu) {
        step(slow);
        step(fast);
    }
    std::uint64_t lambda = 0;
    fast = slow;
    do {
        step(fast);
        ++lambda;
    } while (fast != slow);

    // Their lengths in terms, with the pre-period's items and as many of the period's last ones
    // as can be shared: each item of the pre-period meets one of the period at most, as runs
    // of twos stand between terms above 2.
    KindShape shape;
    std::deque<Item> pre;
    std::deque<Item> period_end;
    const std::uint64_t held = mu + 2;
    KindCursor c = origin;
    for (std::uint64_t i = 0; i < mu + lambda; ++i) {
        std::deque<Item>& end = i < mu ? pre : period_end;
        if (i >= mu && period_end.size() == held) period_end.pop_front();
        end.emplace_back();
        next_kind_item(c, periodic, &end.back().term, &end.back().count);
        (i < mu ? shape.preperiod : shape.period) += end.back().count;
    }
    shape.preperiod -= shared_end(pre, period_end, lambda <= held);
    return shape;
}

KindShape
for_each_kind_periodic_term(Kind kind, const RegularTerms& periodic,
                            const std::function<void(const Integer& a, bool periodic)>& on) {
    KindShape shape = kind_shape(kind, periodic);
    Integer before = shape.preperiod;
    Integer within = shape.period;
    KindCursor c = start(kind);
    Item item;
    while (within > 0) {
        next_kind_item(c, periodic, &item.term, &item.count);
        for (; item.count > 0 && within > 0; item.count -= 1) {
            const bool in_period = before == 0;
            on(item.term, in_period);
            if (in_period)
                within -= 1;
            else
                before -= 1;
        }
    }
    return shape;
}

KindConvergent first_convergent(Kind kind) {
    KindConvergent c;
    c.k_before = kind == Kind::backward ? -1 : 1;
    return c;
}

void push_convergent(Kind kind, KindConvergent& c, const Integer& a) {
    Integer h = a * c.h;
    Integer k = a * c.k;
    if (kind == Kind::backward) {
        h -= c.h_before;
        k -= c.k_before;
    } else {
        h += c.h_before;
        k += c.k_before;
    }
    c.h_before = std::move(c.h);
    c.k_before = std::move(c.k);
    c.h = std::move(h);
    c.k = std::move(k);
}

void for_each_kind_convergent(Kind kind, const EachTerm& each, const OnConvergent& on) {
    KindConvergent c = first_convergent(kind);
    Integer h;
    Integer k;
    each([&](const Integer& a) {
        push_convergent(kind, c, a);
        if (c.k < 0) {
            h = -c.h;
            k = -c.k;
            on(h, k);
        } else {
            on(c.h, c.k);
        }
    });
}

void for_each_kind_convergent(Kind kind, std::span<const Integer> terms, const OnConvergent& on) {
    for_each_kind_convergent(
        kind,
        [&](const std::function<void(const Integer& a)>& term) {
            for (const Integer& a : terms)
                term(a);
        },
        on);
}

std::optional<KindFault> kind_fault(Kind kind, std::span<const Integer> preperiod,
                                    std::span<const Integer> period) {
    const std::size_t n = preperiod.size() + period.size();
    const auto at = [&](std::size_t i) -> const Integer& {
        return i < preperiod.size() ? preperiod[i] : period[i - preperiod.size()];
    };
    const auto found = [&](std::size_t i, const std::string& rule) {
        return KindFault{i, rule + ", found '" + at(i).get_str() + "'"};
    };
    // Every term of a period comes after the first, as it repeats.
    for (std::size_t i = preperiod.empty() ? 0 : 1; i < n; ++i) {
        const Integer& a = at(i);
        if (kind == Kind::regular && a < 1)
            return found(i, "a term after the first must be positive");
        if (kind == Kind::backward && a < 2)
            return found(i, "a backward term after the first must be 2 or more");
        if (kind == Kind::nearest && abs(a) < 2)
            return found(i, "a nearest term after the first must be 2 or more in size");
    }
    if (kind == Kind::nearest) {
        // Each term after the first with the one after it, the period's last with its first.
        for (std::size_t i = preperiod.empty() ? 0 : 1; i < n; ++i) {
            const std::size_t j = i + 1 < n ? i + 1 : preperiod.size();
            if (i + 1 == n && period.empty()) break;
            if (at(i) == 2 && at(j) < 0)
                return found(j, "the nearest rule never writes a negative term after 2");
            if (at(i) == -2 && at(j) > 0)
                return found(j, "the nearest rule never writes a positive term after -2");
        }
    }
    if (kind == Kind::backward && !period.empty()) {
        bool twos = true;
        for (const Integer& a : period)
            twos = twos && a == 2;
        if (twos)
            return found(preperiod.size(),
                         "a backward period needs a term above 2 (twos alone reach 1)");
    }
    return std::nullopt;
}

} // namespace contfrac
