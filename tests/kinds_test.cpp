#include "engine/expansions/kinds.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/expansions/written_expansion.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/reals/expansion.hpp"

namespace {

using contfrac::Integer;
using contfrac::Kind;
using contfrac::RegularTerms;

// The kind's expansion of p/q (q > 0) straight from its definition: nearest rounds
// floor(x + 1/2), backward takes the ceiling; x_{i+1} = 1 / +-(x_i - a_i).
std::vector<Integer> by_definition(Kind kind, Integer p, Integer q) {
    std::vector<Integer> terms;
    for (;;) {
        Integer a;
        if (kind == Kind::nearest) {
            const Integer twice = 2 * p + q;
            const Integer two_q = 2 * q;
            mpz_fdiv_q(a.get_mpz_t(), twice.get_mpz_t(), two_q.get_mpz_t());
        } else {
            mpz_cdiv_q(a.get_mpz_t(), p.get_mpz_t(), q.get_mpz_t());
        }
        terms.push_back(a);
        Integer rest = kind == Kind::nearest ? Integer(p - a * q) : Integer(a * q - p);
        if (rest == 0) return terms;
        p = q;
        q = rest;
        if (q < 0) {
            p = -p;
            q = -q;
        }
    }
}

std::vector<Integer> kind_terms(Kind kind, const RegularTerms& regular,
                                std::uint64_t limit = UINT64_MAX) {
    std::vector<Integer> out;
    contfrac::for_each_kind_term(kind, regular, limit, [&](const Integer& a) { out.push_back(a); });
    return out;
}

std::string shown(const std::vector<Integer>& terms) {
    std::string out;
    for (const Integer& a : terms)
        out += a.get_str() + ' ';
    return out;
}

bool starts_with(const std::vector<Integer>& whole, const std::vector<Integer>& start) {
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

// Every fraction of a small box, ties (x - a = 1/2) and integers among them: the terms, the
// value read back, and the last convergent.
TEST(Kinds, FractionsAgainstTheirDefinition) {
    for (const Kind kind : {Kind::nearest, Kind::backward}) {
        for (long q = 1; q <= 40; ++q) {
            for (long p = -60; p <= 60; ++p) {
                const std::vector<Integer> expected = by_definition(kind, p, q);
                const RegularTerms regular =
                    contfrac::finite_regular(contfrac::rational_terms(p, q), true);
                const std::vector<Integer> got = kind_terms(kind, regular);
                ASSERT_EQ(got, expected) << contfrac::kind_name(kind) << ' ' << p << '/' << q;
                contfrac::WrittenExpansion written{got, {}, kind};
                EXPECT_EQ(contfrac::expansion_value(written), contfrac::rational_value(p, q));
                Integer h;
                Integer k;
                contfrac::for_each_kind_convergent(kind, got,
                                                   [&](const Integer& hi, const Integer& ki) {
                                                       EXPECT_GT(ki, 0);
                                                       h = hi;
                                                       k = ki;
                                                   });
                EXPECT_EQ(h * q, k * p);
            }
        }
    }
}

// A kind's terms as runs: a term and how many times it comes in a row.  A backward run of
// twos can be longer than any list.
struct TermRun {
    Integer term;
    Integer count;
};

void put_run(std::vector<TermRun>& runs, const Integer& a, const Integer& count) {
    if (!runs.empty() && runs.back().term == a)
        runs.back().count += count;
    else
        runs.push_back({a, count});
}

// The backward expansion of p/q (q > 0) by its definition, a = ceil(x), x' = 1 / (a - x), with
// the twos counted at once: x in (1, 2] is 1 + 1/y with y = q / (p - q) >= 1, and a 2 leaves
// 1 / (2 - x) = 1 + 1/(y - 1), so floor(y) twos come in a row; y an integer ends the
// expansion (x = 2), else x goes on as 1 + 1/(y - floor y) > 2.
std::vector<TermRun> backward_by_definition(Integer p, Integer q) {
    std::vector<TermRun> runs;
    for (;;) {
        if (q < p && p <= 2 * q) {
            const Integer d = p - q;
            Integer twos, r;
            mpz_fdiv_qr(twos.get_mpz_t(), r.get_mpz_t(), q.get_mpz_t(), d.get_mpz_t());
            put_run(runs, 2, twos);
            if (r == 0) return runs;
            p = r + d;
            q = r;
            continue;
        }
        Integer a;
        mpz_cdiv_q(a.get_mpz_t(), p.get_mpz_t(), q.get_mpz_t());
        put_run(runs, a, 1);
        const Integer rest = a * q - p;
        if (rest == 0) return runs;
        p = q;
        q = rest;
    }
}

std::vector<TermRun> runs_by_definition(Kind kind, const Integer& p, const Integer& q) {
    if (kind == Kind::backward) return backward_by_definition(p, q);
    std::vector<TermRun> runs;
    for (const Integer& a : by_definition(kind, p, q))
        put_run(runs, a, 1);
    return runs;
}

// The kind's items as the engine steps them, at most items of them, joined into runs.
std::vector<TermRun> kind_runs(Kind kind, const RegularTerms& regular,
                               std::size_t items = SIZE_MAX) {
    std::vector<TermRun> runs;
    contfrac::KindCursor cursor;
    cursor.kind = kind;
    Integer term, count;
    for (std::size_t i = 0; i < items && contfrac::next_kind_item(cursor, regular, &term, &count) ==
                                             contfrac::KindStep::item;
         ++i)
        put_run(runs, term, count);
    return runs;
}

// p / q = [a_0; a_1, ...], from the last term back.
std::pair<Integer, Integer> regular_value(const std::vector<Integer>& terms) {
    Integer p = terms.back(), q = 1;
    for (std::size_t i = terms.size() - 1; i-- > 0;) {
        const Integer next = terms[i] * p + q;
        q = p;
        p = next;
    }
    return {p, q};
}

// The first terms of runs, at most limit.
std::vector<Integer> first_terms(const std::vector<TermRun>& runs, std::size_t limit) {
    std::vector<Integer> out;
    for (const TermRun& run : runs)
        for (Integer k = 0; k < run.count && out.size() < limit; ++k)
            out.push_back(run.term);
    return out;
}

std::string shown(const std::vector<TermRun>& runs) {
    std::string out;
    for (const TermRun& run : runs)
        out += run.term.get_str() + (run.count == 1 ? "" : " x" + run.count.get_str()) + ' ';
    return out;
}

// Regular terms of 63, 64 and 65 bits, on each side of 2^63 (where a word no longer holds a
// term) and of 2^64 (where an unsigned word no longer does), in every place: the first term of
// either sign, a term that a nearest expansion raises by one or two beside its 1s (c + 1 after
// a 1, -(c + 2) when a 1 follows too), one that becomes a backward run of about 2^64 twos or
// its term + 2, and the last.  Each against the number's expansion by its kind's definition,
// in exact rationals: the regular terms pushed as big integers and as words where they fit,
// the runs the engine steps, the first terms it lists, its count of terms, and the terms a
// reader passes as the regular terms stream in.
TEST(Kinds, TermsAtTheEdgesOfAWord) {
    const Integer two_63 = Integer(1) << 63, two_64 = Integer(1) << 64;
    const Integer edges[] = {two_63 - 2, two_63 - 1, two_63,     two_63 + 1,        two_64 - 2,
                             two_64 - 1, two_64,     two_64 + 1, (two_64 << 1) - 1, two_64 << 1};
    const std::size_t limit = 40;
    for (const Integer& b : edges) {
        const std::vector<std::vector<Integer>> expansions = {
            {b},
            {-b},
            {b, 2},
            {-b, 1, 2},
            {b, 1, 1, 3},
            {0, b},
            {0, 1, b},
            {3, b, 1, 2},
            {3, 1, b, 1, 5},
            {-2, 1, b, 1, 1, b},
            {1, 2, b, 2, b},
            {2, b, b, 1, 4},
            {5, 1, 1, b, 1, 1, 2},
            {b - 1, 1, b + 1, 1, b},
        };
        for (const std::vector<Integer>& terms : expansions) {
            const auto [p, q] = regular_value(terms);
            RegularTerms as_words;
            for (const Integer& a : terms) {
                if (a >= 0 && a < two_64)
                    contfrac::push_regular(as_words, static_cast<std::uint64_t>(a.get_ui()));
                else
                    contfrac::push_regular(as_words, a);
            }
            const RegularTerms as_integers = contfrac::finite_regular(terms, true);
            for (const Kind kind : {Kind::nearest, Kind::backward}) {
                SCOPED_TRACE(std::string(contfrac::kind_name(kind)) + " of " + shown(terms));
                const std::vector<TermRun> expected = runs_by_definition(kind, p, q);
                Integer total = 0;
                for (const TermRun& run : expected)
                    total += run.count;
                const std::vector<Integer> first = first_terms(expected, limit);
                for (const RegularTerms* regular : {&as_integers, &std::as_const(as_words)}) {
                    EXPECT_EQ(shown(kind_runs(kind, *regular)), shown(expected));
                    EXPECT_EQ(kind_terms(kind, *regular, limit), first);
                    EXPECT_EQ(contfrac::kind_term_count(kind, *regular, UINT64_MAX),
                              total < UINT64_MAX ? total.get_ui() : UINT64_MAX)
                        << total.get_str();
                }
                // Streamed, the terms decided before the last regular term are a start of them.
                contfrac::KindReader reader = contfrac::kind_reader(kind);
                std::vector<Integer> streamed;
                for (const Integer& a : terms)
                    contfrac::read_regular(reader, a, limit,
                                           [&](const Integer& t) { streamed.push_back(t); });
                EXPECT_TRUE(starts_with(first, streamed)) << shown(streamed);
            }
        }
    }
}

// sqrt(m^2 + 1) = [m; (2m)] and sqrt(m^2 + 2) = [m; (m, 2m)] with terms about 2^63 and 2^64,
// held as words below 2^126 and in wider steps above: the items the engine steps off the
// periodic terms start as the definition's expansion of a long truncation does (whose last
// items differ).  Their terms are all >= 3, so the nearest expansion is the regular one; the
// backward one is m + 1, then 2 a_1 - 1 twos, 2 a_2 + 2, ... (a_1 - 1 twos and a_2 + 2 each
// period), of period 2m and m terms.
TEST(Kinds, PeriodicTermsAtTheEdgesOfAWord) {
    const Integer two_63 = Integer(1) << 63, two_64 = Integer(1) << 64;
    const Integer edges[] = {two_63 / 2 - 1, two_63 / 2, two_63 - 1, two_63,
                             two_63 + 1,     two_64 - 1, two_64};
    for (const Integer& m : edges) {
        for (const int plus : {1, 2}) {
            if (plus == 1 && m > two_63 + 1) continue;
            SCOPED_TRACE("sqrt(" + m.get_str() + "^2 + " + std::to_string(plus) + ")");
            const RegularTerms regular = contfrac::sqrt_regular_terms(m * m + plus);
            const std::vector<Integer> period =
                plus == 1 ? std::vector<Integer>{2 * m} : std::vector<Integer>{m, 2 * m};
            std::vector<Integer> truncated{m};
            while (truncated.size() < 21)
                truncated.insert(truncated.end(), period.begin(), period.end());
            const auto [p, q] = regular_value(truncated);
            for (const Kind kind : {Kind::nearest, Kind::backward}) {
                std::vector<TermRun> stepped = kind_runs(kind, regular, 12);
                stepped.pop_back(); // maybe a part of a run
                const std::vector<TermRun> expected = runs_by_definition(kind, p, q);
                ASSERT_GT(expected.size(), stepped.size()) << shown(expected);
                EXPECT_EQ(shown(stepped),
                          shown(std::vector<TermRun>(
                              expected.begin(),
                              expected.begin() + static_cast<std::ptrdiff_t>(stepped.size()))));
                const contfrac::KindShape shape = contfrac::kind_shape(kind, regular);
                EXPECT_EQ(shape.preperiod, 1);
                EXPECT_EQ(shape.period, kind == Kind::nearest ? Integer(period.size())
                                        : plus == 1           ? Integer(2 * m)
                                                              : m);
            }
        }
    }
}

// A start of the regular terms decides only terms that every number with that start shares:
// one ending there, or going on with a 1, a 2 or a large term.
TEST(Kinds, AStartDecidesOnlyWhatEveryContinuationShares) {
    std::mt19937 random(26);
    std::uniform_int_distribution<int> small(1, 4);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<Integer> start{Integer(small(random) - 3)};
        const int length = 1 + trial % 9;
        for (int i = 0; i < length; ++i)
            start.push_back(small(random));
        for (const Kind kind : {Kind::nearest, Kind::backward}) {
            const std::vector<Integer> decided =
                kind_terms(kind, contfrac::finite_regular(start, false));
            // Read a term at a time, as a long certified expansion streams.
            contfrac::KindReader reader = contfrac::kind_reader(kind);
            std::vector<Integer> streamed;
            for (const Integer& a : start)
                contfrac::read_regular(reader, a, UINT64_MAX,
                                       [&](const Integer& b) { streamed.push_back(b); });
            EXPECT_EQ(streamed, decided);
            for (const std::vector<long>& tail :
                 std::vector<std::vector<long>>{{}, {1, 3}, {2}, {2, 5}, {1000}, {1, 1, 1, 2}}) {
                std::vector<Integer> whole = start;
                for (const long a : tail)
                    whole.push_back(a);
                // A number whose terms start so ends there only with a last term >= 2.
                if (tail.empty() && start.size() > 1 && start.back() == 1) continue;
                const std::vector<Integer> all =
                    kind_terms(kind, contfrac::finite_regular(whole, true));
                EXPECT_TRUE(starts_with(all, decided))
                    << contfrac::kind_name(kind) << " " << shown(start) << "then " << shown(whole);
            }
        }
    }
}

// The kind's periodic expansion of x reads back to x, keeps the kind's rule, and is minimal: no
// shorter rotation repeats the period, and the pre-period does not end as the period does.
void expect_minimal_period(Kind kind, const RegularTerms& regular,
                           const contfrac::QuadraticIrrational& x, const std::string& label) {
    contfrac::WrittenExpansion written;
    written.kind = kind;
    const contfrac::KindShape shape =
        contfrac::for_each_kind_periodic_term(kind, regular, [&](const Integer& a, bool periodic) {
            (periodic ? written.period : written.preperiod).push_back(a);
        });
    ASSERT_EQ(shape.period, written.period.size()) << label;
    EXPECT_EQ(shape.preperiod, written.preperiod.size()) << label;
    EXPECT_EQ(contfrac::expansion_value(written), x) << label;
    EXPECT_FALSE(contfrac::kind_fault(kind, written.preperiod, written.period)) << label;
    if (!written.preperiod.empty()) {
        EXPECT_NE(written.preperiod.back(), written.period.back()) << label;
    }
    const std::size_t t = written.period.size();
    for (std::size_t d = 1; d < t; ++d) {
        if (t % d != 0) continue;
        bool repeats = true;
        for (std::size_t i = d; i < t && repeats; ++i)
            repeats = written.period[i] == written.period[i - d];
        EXPECT_FALSE(repeats) << label << " repeats every " << d;
    }
}

TEST(Kinds, PeriodsOfSquareRootsAreMinimalAndReadBack) {
    for (long n = 2; n <= 400; ++n) {
        const Integer root = sqrt(Integer(n));
        if (root * root == n) continue;
        for (const Kind kind : {Kind::nearest, Kind::backward})
            expect_minimal_period(
                kind, contfrac::sqrt_regular_terms(n), contfrac::quadratic_value(0, 1, n, 1),
                std::string(contfrac::kind_name(kind)) + " sqrt " + std::to_string(n));
    }
}

// (p + sqrt d) / q of either sign, whose regular pre-periods end in every way: where a
// periodic tail can be written from a pre-period term (-(1 + sqrt 2) is nearest (-2), its
// regular expansion -3, 1, 1, (2)).
TEST(Kinds, PeriodsOfQuadraticIrrationalsAreMinimalAndReadBack) {
    for (const long d : {2, 3, 5, 7, 13, 19}) {
        for (long q = -6; q <= 6; ++q) {
            if (q == 0) continue;
            for (long p = -9; p <= 9; ++p) {
                for (const long b : {-1, 1, 3}) {
                    const contfrac::QuadraticIrrational x = contfrac::quadratic_value(p, b, d, q);
                    for (const Kind kind : {Kind::nearest, Kind::backward})
                        expect_minimal_period(kind, contfrac::regular_terms_of(x), x,
                                              std::string(contfrac::kind_name(kind)) + " (" +
                                                  std::to_string(p) + " + " + std::to_string(b) +
                                                  " sqrt " + std::to_string(d) + ") / " +
                                                  std::to_string(q));
                }
            }
        }
    }
}

// sqrt(10^30 + 1) = [10^15; (2 10^15)]: its backward period is a run of 2 10^15 - 1 twos and
// one term, known without walking it, and its terms stream from the first.
TEST(Kinds, AHugeBackwardPeriodIsCountedNotWalked) {
    const Integer n("1000000000000000000000000000001");
    const RegularTerms regular = contfrac::sqrt_regular_terms(n);
    const contfrac::KindShape shape = contfrac::kind_shape(Kind::backward, regular);
    EXPECT_EQ(shape.preperiod, 1);
    EXPECT_EQ(shape.period, Integer("2000000000000000"));
    const std::vector<Integer> first = kind_terms(Kind::backward, regular, 4);
    EXPECT_EQ(first, (std::vector<Integer>{Integer("1000000000000001"), 2, 2, 2}));
    const contfrac::KindShape nearest = contfrac::kind_shape(Kind::nearest, regular);
    EXPECT_EQ(nearest.preperiod, 1);
    EXPECT_EQ(nearest.period, 1);
}

TEST(Kinds, WrittenExpansionsThatBreakTheRule) {
    struct Row {
        Kind kind;
        std::vector<long> preperiod;
        std::vector<long> period;
        long fault; // the index of the faulty term, or -1
    };
    const Row rows[] = {
        {Kind::backward, {3, 2, 2}, {}, -1},
        {Kind::backward, {-3, 1, 2}, {}, 1},
        {Kind::backward, {3}, {2, 2}, 1},
        {Kind::backward, {3}, {2, 3}, -1},
        {Kind::backward, {}, {5, 0}, 1},
        {Kind::nearest, {3}, {-3, 6}, -1},
        {Kind::nearest, {0, 1}, {}, 1},
        {Kind::nearest, {3, 2, -3}, {}, 2},
        {Kind::nearest, {3, -2, 3}, {}, 2},
        {Kind::nearest, {3, -2, -3}, {}, -1},
        {Kind::nearest, {3, 2}, {}, -1},
        {Kind::nearest, {1}, {-3, 2}, 1}, // the period's 2 goes on with its -3
        {Kind::nearest, {-5}, {2}, -1},
    };
    for (const Row& row : rows) {
        std::vector<Integer> pre(row.preperiod.begin(), row.preperiod.end());
        std::vector<Integer> per(row.period.begin(), row.period.end());
        const auto fault = contfrac::kind_fault(row.kind, pre, per);
        if (row.fault < 0) {
            EXPECT_FALSE(fault) << fault->message;
        } else {
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->index, static_cast<std::size_t>(row.fault)) << fault->message;
        }
    }
    try {
        contfrac::parse_written_expansion("3 2 -3", Kind::nearest);
        ADD_FAILURE() << "accepted";
    } catch (const contfrac::WrittenExpansionError& e) {
        EXPECT_NE(e.message.find("column 5"), std::string::npos) << e.message;
    }
}

} // namespace
