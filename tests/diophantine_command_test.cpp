// contfrac approx, pell --equals, sqrt --steps, rational --steps and pell --steps as a user
// runs them: their layouts, their JSON, their usage errors, and the walk over radicands they
// share with pell and sqrt.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pell/pell.hpp"
#include "tests/command_cases.hpp"
#include "tests/process.hpp"

namespace {

using command_cases::expect_texts;
using command_cases::joined;
using command_cases::run;
using command_cases::TextCase;

using process::Finished;

// Values from Python's Fraction.limit_denominator and mpmath (the error of 355/113 is
// 2.66764189062e-7, of 3126535/995207 1.14283708886e-12).
TEST(Approx, PrintsTheNearestFractionAndEveryBestApproximation) {
    expect_texts({
        {{"approx", "pi"}, "3126535/995207\n"},
        {{"approx", "pi", "--max-denominator", "1000"}, "355/113\n"},
        {{"approx", "0.333", "--max-denominator", "10"}, "1/3\n"},
        {{"approx", "--max-denominator", "1", "-0.5"}, "-1/1\n"},
        {{"approx", "355/113", "--max-denominator", "10^3"}, "355/113\n"},
        {{"approx", "pi", "--max-denominator", "2^7 - 15"}, "355/113\n"},
        {{"approx", "-pi", "--max-denominator", "1000"}, "-355/113\n"},
        {{"approx", "sqrt(2)", "--max-denominator", "100"}, "140/99\n"},
        {{"approx", "4/6 + sqrt(9)", "--max-denominator", "100"}, "11/3\n"},
        {{"approx", "pi", "--max-denominator", "10", "--all"},
         "3/1 convergent\n13/4 semiconvergent\n16/5 semiconvergent\n19/6 semiconvergent\n"
         "22/7 convergent\n"},
        {{"approx", "pi", "--max-denominator", "1000", "--json"},
         "{\"num\":355,\"den\":113,\"kind\":\"convergent\",\"index\":3,\"error\":\"2.667642e-7\","
         "\"side\":\"above\"}\n"},
        {{"approx", "pi", "--json"},
         "{\"num\":3126535,\"den\":995207,\"kind\":\"semiconvergent\",\"index\":10,"
         "\"error\":\"1.142838e-12\",\"side\":\"below\"}\n"},
        {{"approx", "1/3", "--all", "--json", "--max-denominator", "5"},
         "{\"num\":0,\"den\":1,\"kind\":\"convergent\",\"index\":0,\"error\":\"3.333334e-1\","
         "\"side\":\"below\"}\n"
         "{\"num\":1,\"den\":2,\"kind\":\"semiconvergent\",\"index\":1,\"error\":\"1.666667e-1\","
         "\"side\":\"above\"}\n"
         "{\"num\":1,\"den\":3,\"kind\":\"convergent\",\"index\":1,\"error\":\"0\","
         "\"side\":\"equal\"}\n"},
        // a_1 = 1: p_0 / q_0 = 2/1 is no best approximation, and the first line is p_1 / q_1,
        // above e; the semiconvergent 5/2 leads to p_2 / q_2 = 8/3, below it.
        {{"approx", "e", "--all", "--json", "--max-denominator", "3"},
         "{\"num\":3,\"den\":1,\"kind\":\"convergent\",\"index\":1,\"error\":\"2.817182e-1\","
         "\"side\":\"above\"}\n"
         "{\"num\":5,\"den\":2,\"kind\":\"semiconvergent\",\"index\":2,\"error\":\"2.182819e-1\","
         "\"side\":\"below\"}\n"
         "{\"num\":8,\"den\":3,\"kind\":\"convergent\",\"index\":2,\"error\":\"5.161517e-2\","
         "\"side\":\"below\"}\n"},
        {{"approx", "e", "--json", "--max-denominator", "1"},
         "{\"num\":3,\"den\":1,\"kind\":\"convergent\",\"index\":1,\"error\":\"2.817182e-1\","
         "\"side\":\"above\"}\n"},
    });
}

// Huge bounds, up to the largest taken, 2^(2^20) - 1 of 315653 digits: the answer's
// denominator has about as many digits as D, and its error, rounded up, about twice as many.
TEST(Approx, TakesAHugeBound) {
    const struct {
        const char* bound;
        std::size_t digits; // of D
        const char* error;  // the error's exponent
    } cases[] = {
        {"10^1000", 1001, "e-20"},
        {"2^2^20-1", 315653, "e-6313"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        const Finished f = run({"approx", "pi", "--max-denominator", c.bound, "--json"});
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.err, "");
        const std::size_t den = f.out.find("\"den\":\"");
        ASSERT_NE(den, std::string::npos);
        const std::size_t digits = f.out.find('"', den + 7) - (den + 7);
        EXPECT_GE(digits, c.digits - 6);
        EXPECT_LE(digits, c.digits);
        EXPECT_NE(f.out.find(c.error), std::string::npos) << process::tail(f.out, 60);
    }
    // One bit more is refused, naming the limit.
    const Finished f = run({"approx", "pi", "--max-denominator", "2^2^20"});
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err.substr(0, f.err.find('\n')),
              "contfrac: --max-denominator is too large: '2^2^20', above 2^1048576 - 1");
}

// A rational in disguise on the boundary of a choice: no precision decides it, which is said
// instead of guessed.
TEST(Approx, SaysWhenNoPrecisionDecides) {
    const Finished f = run({"approx", "sin(pi)"});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err,
              "contfrac: sin(pi): no precision decides the nearest fraction (the value may be "
              "rational)\n");
}

TEST(PellEquals, PrintsEachClassInPellsLayouts) {
    expect_texts({
        {{"pell", "61", "--equals", "3"}, "  rac 61 :    8   1   335159612   42912791\n"},
        {{"pell", "1000099", "--equals", "7"}, "  rac 1000099 :  pas de solution\n"},
        // x^2 - 2 y^2 = -1 has (1, 1); x^2 - 3 y^2 = -1 has none; 4 is a square, skipped.
        {{"pell", "2..5", "--equals", "-1"},
         "  rac  2 :    1   1\n  rac  3 :  pas de solution\n  rac  5 :    2   1\n"},
        {{"pell", "61", "--equals", "3", "--solutions", "2"},
         "rac 61 :   T=11\n\nLes deux premi\xC3\xA8res solutions de x^2 - 61 * y^2 = 3\n"
         "8   1\n335159612   42912791\n"},
        // The classes of 2 y^2 + 7 = x^2: (3, 1), (5, 3); then (3, 1) and (5, 3) times 3 + 2
        // sqrt 2.
        {{"pell", "2", "--equals", "7", "--solutions", "4"},
         "rac  2 :   T=1\n\nLes quatre premi\xC3\xA8res solutions de x^2 - 2 * y^2 = 7\n"
         "3   1\n5   3\n13   9\n27   19\n"},
        {{"pell", "3", "--equals", "-1", "--solutions", "2"},
         "rac  3 :   T=2\n\npas de solution de x^2 - 3 * y^2 = -1\n"},
        {{"pell", "61", "--equals", "3", "--json"},
         "{\"n\":61,\"k\":3,\"fundamental\":[{\"x\":8,\"y\":1},{\"x\":335159612,\"y\":42912791}],"
         "\"solutions\":[{\"x\":8,\"y\":1}]}\n"},
        {{"pell", "3", "--equals", "-1", "--json", "--solutions", "3"},
         "{\"n\":3,\"k\":-1,\"fundamental\":[],\"solutions\":[]}\n"},
    });
}

// Several K in one run: for each N every K in the order given, a range ascending without its
// 0, each text line naming its K; one K alone, even from a range, keeps the plain layout.
TEST(PellEquals, AnswersSeveralKForEachN) {
    // p = nextprime(2^64): modulo p^2 every multiple of p is a root of z^2 = 2 p^2.
    const std::string n = "680564733841876927885979906696433107282";      // 2 p^2
    const std::string seven = "2381976568446569247600929673437515875487"; // 7 p^2
    const std::string far = "4763953136893138495201859346875031750974";   // 14 p^2
    const std::string out_of_reach = " :  hors de port\xC3\xA9"
                                     "e (trop de racines de N modulo K)\n";
    expect_texts({
        // 9 is a square, skipped; x^2 - 7 y^2 = 2 has (3, 1), x^2 - 8 y^2 = 1 has (3, 1).
        {{"pell", "7..9", "--equals", "-2..2"},
         "  rac  7   K=-2 :  pas de solution\n  rac  7   K=-1 :  pas de solution\n"
         "  rac  7   K=1 :    8   3\n  rac  7   K=2 :    3   1\n"
         "  rac  8   K=-2 :  pas de solution\n  rac  8   K=-1 :  pas de solution\n"
         "  rac  8   K=1 :    3   1\n  rac  8   K=2 :  pas de solution\n"},
        // gp's qfbsolve(Qfb(1,0,-61), -3, 1): (5639, 722) and (5639, -722), the second's
        // class member (469849, 60158).
        {{"pell", "7", "61", "--equals", "2,-3..-2"},
         "  rac  7   K=2 :    3   1\n  rac  7   K=-3 :    2   1   5   2\n"
         "  rac  7   K=-2 :  pas de solution\n  rac 61   K=2 :  pas de solution\n"
         "  rac 61   K=-3 :    5639   722   469849   60158\n  rac 61   K=-2 :  pas de solution\n"},
        {{"pell", "2..3", "--equals", "2,-1", "--json"},
         "{\"n\":2,\"k\":2,\"fundamental\":[{\"x\":2,\"y\":1}],"
         "\"solutions\":[{\"x\":2,\"y\":1}]}\n"
         "{\"n\":2,\"k\":-1,\"fundamental\":[{\"x\":1,\"y\":1}],"
         "\"solutions\":[{\"x\":1,\"y\":1}]}\n"
         "{\"n\":3,\"k\":2,\"fundamental\":[],\"solutions\":[]}\n"
         "{\"n\":3,\"k\":-1,\"fundamental\":[],\"solutions\":[]}\n"},
        // The listed layout names K in its equation already.
        {{"pell", "7", "--equals", "2,-3", "--solutions", "2"},
         "rac  7 :   T=4\n\nLes deux premi\xC3\xA8res solutions de x^2 - 7 * y^2 = 2\n"
         "3   1\n45   17\n"
         "rac  7 :   T=4\n\nLes deux premi\xC3\xA8res solutions de x^2 - 7 * y^2 = -3\n"
         "2   1\n5   2\n"},
        {{"pell", "7", "--equals", "0..1"}, "  rac  7 :    8   3\n"},
        {{"pell", n, "--equals", seven + "," + far},
         "  rac " + n + "   K=" + seven + out_of_reach + "  rac " + n + "   K=" + far +
             out_of_reach},
        {{"pell", n, "--equals", seven}, "  rac " + n + out_of_reach},
    });
}

// --equals takes at most 1000 values of K, counted over every item, a range's by its length
// without its 0, repeats kept: 1000 are each answered in the order given, one more is refused
// before any output, whether the last value comes in an item of its own or in a range.
TEST(PellEquals, TakesAtMostAThousandValues) {
    struct Case {
        std::string equals;
        std::vector<long> ks; // the values answered in order; empty: refused
    };
    const auto values = [](long from, long to) {
        std::vector<long> ks;
        for (long k = from; k <= to; ++k)
            if (k != 0) ks.push_back(k);
        return ks;
    };
    const auto written = [](const std::vector<long>& ks) {
        std::string out;
        for (const long k : ks)
            out += (out.empty() ? "" : ",") + std::to_string(k);
        return out;
    };
    const auto then = [](std::vector<long> ks, const std::vector<long>& more) {
        ks.insert(ks.end(), more.begin(), more.end());
        return ks;
    };
    const std::vector<Case> cases = {
        {written(values(1, 1000)), values(1, 1000)},
        {written(values(1, 1001)), {}},
        {written(std::vector<long>(1000, -7)), std::vector<long>(1000, -7)},
        {written(std::vector<long>(1001, -7)), {}},
        {"1..1000", values(1, 1000)},
        {"1..1001", {}},
        {"-500..500", values(-500, 500)},
        {"-500..501", {}},
        {"1..999,-7", then(values(1, 999), {-7})},
        {"1..999,-7,8", {}},
        {"-7,1..999", then({-7}, values(1, 999))},
        {"-7,8,1..999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("--equals " + c.equals.substr(0, 40));
        const Finished f = run({"pell", "2", "--equals", c.equals});
        if (c.ks.empty()) {
            EXPECT_EQ(f.status, 2);
            EXPECT_EQ(f.out, "");
            const std::string said = "contfrac: --equals takes at most 1000 values of K: '";
            EXPECT_EQ(f.err.substr(0, said.size()), said) << f.err;
            EXPECT_EQ(f.err.substr(f.err.find('\n')), "\nTry 'contfrac --help'.\n") << f.err;
            continue;
        }
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.err, "");
        std::vector<std::string> named;
        for (std::size_t from = 0; from < f.out.size();) {
            const std::size_t end = f.out.find('\n', from);
            const std::string line = f.out.substr(from, end - from);
            named.push_back(line.substr(0, line.find(" :")));
            from = end == std::string::npos ? f.out.size() : end + 1;
        }
        std::vector<std::string> expected;
        for (const long k : c.ks)
            expected.push_back("  rac  2   K=" + std::to_string(k));
        EXPECT_EQ(named, expected);
    }
}

// The walk over radicands is pell's: the same text on any number of threads, in order.
TEST(PellEquals, AnswersARangeAlikeOnAnyNumberOfThreads) {
    const Finished one = run({"pell", "2..400", "--equals", "-4", "--jobs", "1"});
    const Finished many = run({"pell", "2..400", "--equals", "-4", "--jobs", "5"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(many.out, one.out);
    // A line for each of the 380 non-squares, the first x^2 - 2 y^2 = -4 with (2, 2).
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 380);
    EXPECT_EQ(one.out.substr(0, 20), "  rac  2 :    2   2\n");
    // Several K: each radicand's lines stay together, whichever thread made them.
    const Finished one_k = run({"pell", "2..400", "--equals", "-4..4", "--jobs", "1"});
    const Finished many_k = run({"pell", "2..400", "--equals", "-4..4", "--jobs", "5"});
    EXPECT_EQ(one_k.status, 0);
    EXPECT_EQ(many_k.out, one_k.out);
    EXPECT_EQ(std::count(one_k.out.begin(), one_k.out.end(), '\n'), 8 * 380);
}

// sqrt(7) = [2; 1, 1, 1, 4] by hand: P = 0 2 1 1 2, Q = 1 3 2 3 1, the convergents
// 2, 3, 5/2, 8/3, 37/14 and their norms -3, 2, -3, 1, -3.
TEST(SqrtSteps, PrintsTheCompleteQuotientsOfOnePeriod) {
    expect_texts({
        {{"sqrt", "7", "--steps"},
         "rac  7 :   T=4\n"
         "k  a  P  Q   p   q  norm\n"
         "0  2  0  1   2   1    -3\n"
         "1  1  2  3   3   1     2\n"
         "2  1  1  2   5   2    -3\n"
         "3  1  1  3   8   3     1\n"
         "4  4  2  1  37  14    -3\n"},
        {{"sqrt", "9", "--steps"},
         "rac  9 :   T=0\nk  a  P  Q  p  q  norm\n0  3  0  1  3  1     0\n"},
        {{"sqrt", "7", "--steps", "--json"},
         "{\"n\":7,\"root\":2,\"period\":4,\"steps\":["
         "{\"k\":0,\"a\":2,\"P\":0,\"Q\":1,\"p\":2,\"q\":1,\"norm\":-3},"
         "{\"k\":1,\"a\":1,\"P\":2,\"Q\":3,\"p\":3,\"q\":1,\"norm\":2},"
         "{\"k\":2,\"a\":1,\"P\":1,\"Q\":2,\"p\":5,\"q\":2,\"norm\":-3},"
         "{\"k\":3,\"a\":1,\"P\":1,\"Q\":3,\"p\":8,\"q\":3,\"norm\":1},"
         "{\"k\":4,\"a\":4,\"P\":2,\"Q\":1,\"p\":37,\"q\":14,\"norm\":-3}]}\n"},
        {{"sqrt", "7"}, "rac  7 : 2, ( 1 1 1 4 )  T=4\n"},
        // r^2 + 2 = [r; r, 2r]: P = 0 r r, Q = 1 2 1, p = r, r^2 + 1, 2 r^3 + 3 r.
        {{"sqrt", "1000000000000000000000000000002", "--steps", "--json"},
         "{\"n\":\"1000000000000000000000000000002\",\"root\":1000000000000000,\"period\":2,"
         "\"steps\":[{\"k\":0,\"a\":1000000000000000,\"P\":0,\"Q\":1,\"p\":1000000000000000,"
         "\"q\":1,\"norm\":-2},{\"k\":1,\"a\":1000000000000000,\"P\":1000000000000000,\"Q\":2,"
         "\"p\":\"1000000000000000000000000000001\",\"q\":1000000000000000,\"norm\":1},"
         "{\"k\":2,\"a\":2000000000000000,\"P\":1000000000000000,\"Q\":1,"
         "\"p\":\"2000000000000000000000000000003000000000000000\","
         "\"q\":\"2000000000000000000000000000001\",\"norm\":-2}]}\n"},
    });
}

// Euclid by hand: 355 = 3 * 113 + 16, 113 = 7 * 16 + 1, 16 = 16 * 1; by floor division
// -355 = -4 * 113 + 97 goes on with 113 / 97, truncating -355 = -3 * 113 - 16 with 113 / -16.
TEST(RationalSteps, PrintsEuclidsDivisionsBesideTheConvergents) {
    expect_texts({
        {{"rational", "355/113", "--steps"},
         "355 / 113 = 3 7 16\n"
         "355 =  3 * 113 + 16     3 / 1\n"
         "113 =  7 *  16 +  1    22 / 7\n"
         " 16 = 16 *   1 +  0   355 / 113\n"},
        {{"rational", "-355/113", "--steps"},
         "-355 / 113 = -4 1 6 16\n"
         "-355 = -4 * 113 + 97     -4 / 1\n"
         " 113 =  1 *  97 + 16     -3 / 1\n"
         "  97 =  6 *  16 +  1    -22 / 7\n"
         "  16 = 16 *   1 +  0   -355 / 113\n"},
        {{"rational", "-355/113", "--steps", "--truncate"},
         "-355 / 113 = -3 -7 -16\n"
         "-355 =  -3 * 113 - 16     -3 / 1\n"
         " 113 =  -7 * -16 +  1    -22 / 7\n"
         " -16 = -16 *   1 +  0   -355 / 113\n"},
        // An integer is one division; a fraction not in lowest terms ends at its gcd, 2.
        {{"rational", "-7", "6/4", "--steps"},
         "-7 / 1 = -7\n-7 = -7 * 1 + 0   -7 / 1\n"
         "6 / 4 = 1 2\n6 = 1 * 4 + 2   1 / 1\n4 = 2 * 2 + 0   3 / 2\n"},
        {{"rational", "22/7", "--steps", "--json"},
         "{\"input\":\"22/7\",\"num\":22,\"den\":7,\"terms\":[3,7],\"steps\":["
         "{\"k\":0,\"dividend\":22,\"a\":3,\"divisor\":7,\"remainder\":1,\"p\":3,\"q\":1},"
         "{\"k\":1,\"dividend\":7,\"a\":7,\"divisor\":1,\"remainder\":0,\"p\":22,\"q\":7}]}\n"},
        // 2^64 + 1 = 18446744073709551617 over 2^64.
        {{"rational", "18446744073709551617/18446744073709551616", "--steps"},
         "18446744073709551617 / 18446744073709551616 = 1 18446744073709551616\n"
         "18446744073709551617 =                    1 * 18446744073709551616 + 1"
         "                      1 / 1\n"
         "18446744073709551616 = 18446744073709551616 *                    1 + 0"
         "   18446744073709551617 / 18446744073709551616\n"},
    });
}

// pell N --steps: the rows (n, x_n, y_n, norm) after the four lines of heading.
std::vector<std::vector<contfrac::Integer>> power_rows(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < 4 && std::getline(in, line); ++i) {
    }
    std::vector<std::vector<contfrac::Integer>> rows;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<contfrac::Integer> row;
        for (std::string word; words >> word;)
            row.emplace_back(word);
        rows.push_back(row);
    }
    return rows;
}

// Each power against the unit raised by next_pell_solution, from the fundamental solutions
// of the plain way (the one of -1 when T is odd); its norm x^2 - N y^2 as the row says.
TEST(PellSteps, WritesThePowersOfTheFundamentalUnit) {
    for (const char* n : {"2", "5", "7", "13", "61", "94", "991", "4729494"}) {
        SCOPED_TRACE(n);
        const contfrac::Integer radicand(n);
        const contfrac::PellAnswer a = contfrac::solve_pell_reference(radicand);
        const contfrac::PellSolution unit = a.minus ? *a.minus : a.plus;
        const Finished f = run({"pell", n, "--steps", "--solutions", "6"});
        ASSERT_EQ(f.status, 0) << f.err;
        const std::vector<std::vector<contfrac::Integer>> rows = power_rows(f.out);
        ASSERT_EQ(rows.size(), 6U) << f.out;
        contfrac::PellSolution power = unit;
        for (std::size_t j = 0; j < rows.size(); ++j) {
            SCOPED_TRACE(j + 1);
            ASSERT_EQ(rows[j].size(), 4U);
            EXPECT_EQ(rows[j][0], j + 1);
            EXPECT_EQ(rows[j][1], power.x);
            EXPECT_EQ(rows[j][2], power.y);
            EXPECT_EQ(rows[j][3], power.x * power.x - radicand * power.y * power.y);
            power = contfrac::next_pell_solution(unit, power, radicand);
        }
        // The unit's square is the smallest solution of +1 when T is odd.
        EXPECT_EQ(rows[a.minus ? 1 : 0][1], a.plus.x);
    }
    expect_texts({
        {{"pell", "7", "--steps", "--solutions", "3"},
         "rac  7 :   T=4\n"
         "fundamental unit 8 + 3 sqrt(7), of norm x^2 - 7 y^2 = 1: its powers are every "
         "solution of x^2 - 7 y^2 = 1\n"
         "(8 + 3 sqrt(7))^n = x_n + y_n sqrt(7):  x_(n+1) = 8 x_n + 21 y_n,  "
         "y_(n+1) = 3 x_n + 8 y_n\n"
         "n     x    y  norm\n"
         "1     8    3     1\n"
         "2   127   48     1\n"
         "3  2024  765     1\n"},
        {{"pell", "2", "--steps", "--json", "--solutions", "2"},
         "{\"n\":2,\"root\":1,\"period\":1,\"unit\":{\"x\":1,\"y\":1,\"norm\":-1},"
         "\"powers\":[{\"n\":1,\"x\":1,\"y\":1,\"norm\":-1},"
         "{\"n\":2,\"x\":3,\"y\":2,\"norm\":1}]}\n"},
        {{"pell", "9", "--steps"},
         "rac  9 :   T=0\n9 is a square: x^2 - 9 y^2 = 1 has no solution with y > 0\n"},
        {{"pell", "9", "--steps", "--json"},
         "{\"n\":9,\"root\":3,\"period\":0,\"unit\":null,\"powers\":[]}\n"},
    });
    // Five powers when --solutions is not given.
    EXPECT_EQ(power_rows(run({"pell", "13", "--steps"}).out).size(), 5U);
}

TEST(Diophantine, RejectsMalformedArgumentsBeforeAnyOutput) {
    struct ErrorCase {
        std::vector<std::string> args;
        std::string message; // empty: CLI11's own words
    };
    const std::vector<ErrorCase> cases = {
        {{"pell", "61", "--equals", "0"}, "--equals takes a non-zero integer: '0'"},
        {{"pell", "61", "--equals", "x"}, "--equals takes a non-zero integer: 'x'"},
        {{"pell", "61", "--equals", "1.5"}, "--equals takes a non-zero integer: '1.5'"},
        {{"pell", "61", "--equals", "-3..-1,0"}, "--equals takes a non-zero integer: '0'"},
        {{"pell", "61", "--equals", "2,x,5"}, "--equals takes a non-zero integer: 'x'"},
        {{"pell", "61", "--equals", "1,-5..x"}, "--equals takes a range of integers A..B: '-5..x'"},
        {{"pell", "61", "--equals", "1,5..3"},
         "--equals range whose start is above its end: '5..3'"},
        {{"pell", "61", "--equals", "0..0"}, "--equals range with no K but 0: '0..0'"},
        {{"pell", "61", "--equals", "3,,5"}, "--equals has an empty item: '3,,5'"},
        // Counted, not listed: a range this wide is refused at once.
        {{"pell", "61", "--equals", "-1000000000000000000000..1000000000000000000000"},
         "--equals takes at most 1000 values of K: "
         "'-1000000000000000000000..1000000000000000000000'"},
        {{"pell", "1", "--equals", "3"}, "N is a square, which --equals does not take: '1'"},
        {{"pell", "49", "--equals", "-3"}, "N is a square, which --equals does not take: '49'"},
        {{"pell", "2", "--equals", "3", "--negative"}, "--negative does not go with --equals: '3'"},
        {{"approx", "pi", "--max-denominator", "0"},
         "--max-denominator takes an integer of at least 1: '0'"},
        {{"approx", "pi", "--max-denominator", "-5"},
         "--max-denominator takes an integer of at least 1: '-5'"},
        {{"approx", "pi", "--max-denominator", "7/2"},
         "--max-denominator takes an integer of at least 1: '7/2'"},
        {{"approx", "pi", "--max-denominator", "sqrt(2)"},
         "--max-denominator takes an integer of at least 1: 'sqrt(2)'"},
        {{"approx", "pi", "--max-denominator", "10^"}, ""},
        {{"approx", "pi", "--max-denominator", "10^2000000"},
         "--max-denominator is too large: '10^2000000', above 2^1048576 - 1"},
        {{"approx", "foo"}, "'foo': unknown name 'foo' at column 1"},
        {{"approx", "1/("},
         "'1/(': a number, a name or '(' expected at column 4, found end of input"},
        {{"approx", "sqrt(-1)"}, ""},
        {{"approx"}, ""},
        {{"sqrt", "7", "--steps", "x"}, ""},
        {{"rational", "355/113", "--steps", "--kind", "nearest"},
         "--steps shows Euclid's divisions, the regular expansion's or with --truncate its "
         "own: drop --kind"},
        {{"rational", "355/113", "--steps", "--only-terms"},
         "--steps and --only-terms cannot be used together"},
        {{"pell", "7", "--steps", "--regulator"},
         "--steps and --regulator cannot be used together"},
        {{"pell", "7", "--steps", "--equals", "2"}, "--steps and --equals cannot be used together"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Finished f = run(c.args);
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.out, "");
        if (c.message.empty()) {
            EXPECT_EQ(f.err.rfind("contfrac: ", 0), 0U) << f.err;
            EXPECT_NE(f.err.find("\nTry 'contfrac --help'.\n"), std::string::npos) << f.err;
        } else {
            EXPECT_EQ(f.err, "contfrac: " + c.message + "\nTry 'contfrac --help'.\n");
        }
    }
}

} // namespace
