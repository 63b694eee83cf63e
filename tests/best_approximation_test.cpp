#include "engine/expansions/best_approximation.hpp"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/integers/integer.hpp"
#include "engine/reals/expression.hpp"

namespace {

using contfrac::Approximation;
using contfrac::ApproximationKind;
using contfrac::Fraction;
using contfrac::Integer;
using contfrac::RealNumber;
using Rational = mpq_class;

Rational rational(const Fraction& f) {
    Rational r{f.num, f.den};
    r.canonicalize();
    return r;
}

Fraction fraction(const std::string& text) {
    Rational r{text};
    r.canonicalize();
    return {r.get_num(), r.get_den()};
}

// The nearest p/q with q <= d by trying every q: ties to the smaller q, then the smaller p,
// which is what limit_denominator does on both.
Rational brute_best(const Rational& x, std::int64_t d) {
    Rational best;
    Rational best_distance = -1;
    for (std::int64_t q = 1; q <= d; ++q) {
        Integer p;
        const Rational scaled = x * Integer(static_cast<long>(q));
        mpz_fdiv_q(p.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
        for (const Integer& candidate : {p, Integer(p + 1)}) {
            Rational f{candidate, Integer(static_cast<long>(q))};
            f.canonicalize();
            const Rational distance = abs(x - f);
            if (best_distance < 0 || distance < best_distance) {
                best = f;
                best_distance = distance;
            }
        }
    }
    return best;
}

// The convergents by the plain Euclid on x = num / den.
std::vector<Rational> plain_convergents(Rational x) {
    std::vector<Rational> out;
    Integer h_before = 0, h = 1, k_before = 1, k = 0;
    for (;;) {
        Integer a;
        mpz_fdiv_q(a.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
        Integer h_next = a * h + h_before, k_next = a * k + k_before;
        h_before = h;
        h = h_next;
        k_before = k;
        k = k_next;
        out.emplace_back(h, k);
        const Rational rest = x - a;
        if (rest == 0) return out;
        x = 1 / rest;
    }
}

const char* kind_name(ApproximationKind kind) {
    return kind == ApproximationKind::convergent ? "convergent" : "semiconvergent";
}

// Every denominator bound up to 60 on fractions chosen for their ties, their long terms
// and their signs: approx against the search, and the list of all of them against the
// distinct values the search takes as the bound rises, each kind against the convergents.
TEST(BestApproximation, AgreesWithASearchOfEveryDenominator) {
    const char* values[] = {
        "1/2",   "-1/2",     "5/2",   "-7/2",     "3/10",          "333/1000",       "1/3",
        "0",     "7",        "-7",    "3/4",      "13/8",          "355/113",        "-355/113",
        "1/61",  "59/60",    "2/121", "1393/985", "314159/100000", "-271828/100000", "17/32",
        "41/58", "1/1000001"};
    for (const char* text : values) {
        const Fraction f = fraction(text);
        const Rational x = rational(f);
        const RealNumber number = contfrac::exact_number(f);
        const std::vector<Rational> convergents = plain_convergents(x);
        std::vector<Rational> expected;
        for (std::int64_t d = 1; d <= 60; ++d) {
            SCOPED_TRACE(std::string(text) + " d=" + std::to_string(d));
            const Rational best = brute_best(x, d);
            const Approximation one = contfrac::best_approximation(number, d, true);
            EXPECT_EQ(rational(one.value), best);
            EXPECT_EQ(one.side, sgn(best - x));
            if (one.kind == contfrac::ApproximationKind::convergent) {
                ASSERT_LT(one.index, convergents.size());
                EXPECT_EQ(convergents[one.index], best);
            }
            if (expected.empty() || expected.back() != best) expected.push_back(best);
        }
        SCOPED_TRACE(text);
        std::vector<Rational> listed;
        contfrac::for_each_best_approximation(
            number, 60,
            [&](const Approximation& a) {
                const Rational r = rational(a.value);
                listed.push_back(r);
                bool is_convergent = false;
                for (const Rational& c : convergents)
                    is_convergent = is_convergent || c == r;
                EXPECT_EQ(kind_name(a.kind),
                          std::string(is_convergent ? "convergent" : "semiconvergent"))
                    << r.get_str();
                // The index is the convergent's own; a semiconvergent lies strictly between
                // the convergents k - 2 and k, and so on the side of p_k / q_k.
                ASSERT_LT(a.index, convergents.size()) << r.get_str();
                if (is_convergent) {
                    EXPECT_EQ(convergents[a.index], r);
                } else {
                    // p_{-1} / q_{-1} = 1/0 lies above everything: before p_1 / q_1 is above it.
                    ASSERT_GE(a.index, 1U) << r.get_str();
                    const Rational& after = convergents[a.index];
                    if (a.index == 1) {
                        EXPECT_GT(r, after) << r.get_str();
                    } else {
                        const Rational& before = convergents[a.index - 2];
                        EXPECT_TRUE((before < r && r < after) || (after < r && r < before))
                            << r.get_str() << " index " << a.index;
                    }
                }
                EXPECT_EQ(a.side, sgn(r - x)) << r.get_str();
            },
            true);
        EXPECT_EQ(listed, expected);
    }
}

// pi, e and phi as certified reals give what 50 correct digits of them give exactly.
TEST(BestApproximation, CertifiedConstantsAgreeWithTheirDigits) {
    struct Row {
        contfrac::Constant constant;
        const char* digits;
    };
    const Row rows[] = {
        {contfrac::Constant::pi, "3.1415926535897932384626433832795028841971693993751"},
        {contfrac::Constant::e, "2.7182818284590452353602874713526624977572470936999"},
        {contfrac::Constant::phi, "1.6180339887498948482045868343656381177203091798057"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.digits);
        const RealNumber certified = contfrac::constant_number(row.constant);
        const RealNumber digits = contfrac::exact_number(*contfrac::parse_decimal(row.digits));
        for (const long d : {1L, 2L, 6L, 7L, 56L, 57L, 1000L, 99999L, 1000000L, 123456789L}) {
            SCOPED_TRACE(d);
            EXPECT_EQ(rational(contfrac::best_approximation(certified, d).value),
                      rational(contfrac::best_approximation(digits, d).value));
        }
        std::vector<std::string> a, b;
        contfrac::for_each_best_approximation(certified, 100000, [&](const Approximation& x) {
            a.push_back(rational(x.value).get_str() + kind_name(x.kind));
        });
        contfrac::for_each_best_approximation(digits, 100000, [&](const Approximation& x) {
            b.push_back(rational(x.value).get_str() + kind_name(x.kind));
        });
        EXPECT_EQ(a, b);
    }
}

RealNumber operand(const std::string& text) {
    return contfrac::expression_number(contfrac::parse_expression(text));
}

Integer bound(const std::string& text) {
    const std::size_t caret = text.find('^');
    if (caret == std::string::npos) return Integer(text);
    Integer d;
    mpz_ui_pow_ui(d.get_mpz_t(), std::stoul(text.substr(0, caret)),
                  std::stoul(text.substr(caret + 1)));
    return d;
}

// Python's Fraction.limit_denominator on rationals, constants, quadratic irrationals and
// certified expressions, stored by tests/fixtures/approx_limit_denominator.py.
TEST(BestApproximation, AgreesWithPythonsLimitDenominator) {
    std::ifstream in(std::string(CONTFRAC_FIXTURE_DIR) + "/approx_limit_denominator.txt");
    ASSERT_TRUE(in);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string x, d, expected;
        fields >> x >> d >> expected;
        SCOPED_TRACE(line);
        EXPECT_EQ(rational(contfrac::best_approximation(operand(x), bound(d)).value),
                  Rational(expected));
    }
}

Rational parsed_error(const std::string& text) {
    const std::optional<Fraction> f = contfrac::parse_decimal(text);
    EXPECT_TRUE(f) << text;
    return f ? rational(*f) : Rational(-1);
}

// The error, read back, is at least the true one and within 10^-6 of it relatively: exact
// for fractions, and for pi against 50 digits, whose own error is far below.
TEST(BestApproximation, ErrorIsRoundedUpAndClose) {
    const char* exact[][2] = {{"1/3", "333/1000"},   {"2/3", "1/1"},
                              {"-1/7", "-1/8"},      {"1/2", "1/2"},
                              {"10/3", "1/1000000"}, {"5/1", "4999999/1000000"}};
    for (const auto& row : exact) {
        SCOPED_TRACE(std::string(row[0]) + " " + row[1]);
        const Fraction x = fraction(row[0]), v = fraction(row[1]);
        const std::string text = contfrac::approximation_error(contfrac::exact_number(x), v);
        const Rational truth = abs(rational(x) - rational(v));
        if (truth == 0) {
            EXPECT_EQ(text, "0");
            continue;
        }
        const Rational got = parsed_error(text);
        EXPECT_GE(got, truth) << text;
        EXPECT_LE(got, truth * Rational(1000001, 1000000)) << text;
    }
    const Rational pi{"31415926535897932384626433832795028841971693993751/"
                      "10000000000000000000000000000000000000000000000000"};
    const Rational slack{"1/10000000000000000000000000000000000000000000000000"};
    for (const char* v : {"3/1", "22/7", "355/113", "3126535/995207", "104348/33215"}) {
        SCOPED_TRACE(v);
        const Rational value{v};
        const std::string text = contfrac::approximation_error(
            contfrac::constant_number(contfrac::Constant::pi), fraction(v));
        const Rational got = parsed_error(text);
        EXPECT_GE(got, abs(pi - value) + slack) << text;
        EXPECT_LE(got, (abs(pi - value) - slack) * Rational(1000001, 1000000)) << text;
    }
    // The same bounds for every error of a list, each from the enclosure the list narrowed.
    contfrac::for_each_best_approximation(
        contfrac::constant_number(contfrac::Constant::pi), 100000,
        [&](const Approximation& a) {
            SCOPED_TRACE(rational(a.value).get_str());
            const Rational got = parsed_error(a.error);
            const Rational truth = abs(pi - rational(a.value));
            EXPECT_GE(got, truth + slack) << a.error;
            EXPECT_LE(got, (truth - slack) * Rational(1000001, 1000000)) << a.error;
        },
        true);
}

// A certified real that is a rational in disguise, sitting on the midpoint the choice
// turns on: no precision decides, and it says so instead of looping on.
TEST(BestApproximation, GivesUpOnAnUndecidableTie) {
    RealNumber half;
    half.enclose = [](std::uint64_t bits) {
        Integer den;
        mpz_ui_pow_ui(den.get_mpz_t(), 2, static_cast<unsigned long>(bits) + 1);
        return contfrac::Enclosure{{den / 2 - 1, den}, {den / 2 + 1, den}};
    };
    half.max_bits = 1 << 14;
    EXPECT_THROW(contfrac::best_approximation(half, 1), contfrac::UndecidedComparison);
}

} // namespace
