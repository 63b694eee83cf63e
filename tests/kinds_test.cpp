#include "engine/expansions/kinds.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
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
