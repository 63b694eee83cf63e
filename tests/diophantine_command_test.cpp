// contfrac approx, pell --equals, diophantine, sqrt --steps, rational --steps and pell --steps
// as a user runs them: their layouts, their JSON, their usage errors, and the walk over
// radicands they share with pell and sqrt.

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/diophantine/diophantine.hpp"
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
    // The bound is inclusive: 2^7 - 15 is 113, and 355/113 is still the answer. sqrt(2) shows why
    // convergents alone are not enough: 140/99 misses by 7.2148e-5 and the convergent 99/70 by
    // 7.2152e-5. For pi with --all, a_1 = 7 puts (3k + 1)/k between 3/1 and 22/7, and these beat
    // 3/1 from k = 4 on: 13/4 misses by 0.108 against 0.142, but 10/3 by 0.192. Errors are rounded
    // up at the seventh digit, so 1/3 reads 3.333334e-1.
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
    // Powers group from the right: 2^2^20 is 2^(2^20) = 2^1048576, not (2^2)^20 = 2^40. The error
    // fields hold just the leading digits of the exponent, since they are searched for as
    // substrings: twice 315653 digits is 631306, hence an exponent beginning e-6313.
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
        // The key is searched with an opening quote after the colon, because a number this large
        // is written in the JSON as a string, where 113 above is a bare number. The 7 added below
        // is the length of this key, quote included.
        const std::size_t den = f.out.find("\"den\":\"");
        // This has to stop the test: with npos the sums with den + 7 below would wrap round and
        // measure something else.
        ASSERT_NE(den, std::string::npos);
        const std::size_t digits = f.out.find('"', den + 7) - (den + 7);
        // The best denominator is at most D but need not reach it, so a few digits less are
        // accepted; more digits than D has would break the bound.
        EXPECT_GE(digits, c.digits - 6);
        EXPECT_LE(digits, c.digits);
        // On failure the end of the output is printed instead of the whole, which holds hundreds
        // of thousands of digits for the second bound.
        EXPECT_NE(f.out.find(c.error), std::string::npos) << process::tail(f.out, 60);
    }
    // One bit more is refused, naming the limit.
    const Finished f = run({"approx", "pi", "--max-denominator", "2^2^20"});
    // A bound out of range is a usage error, so the status is 2 and stdout stays empty.
    EXPECT_EQ(f.status, 2);
    EXPECT_EQ(f.out, "");
    // Just the first line of stderr is compared. The limit is written out as 2^1048576 - 1, since
    // 2^20 = 1048576.
    EXPECT_EQ(f.err.substr(0, f.err.find('\n')),
              "contfrac: --max-denominator is too large: '2^2^20', above 2^1048576 - 1");
}

// A rational in disguise on the boundary of a choice: no precision decides it, which is said
// instead of guessed.
TEST(Approx, SaysWhenNoPrecisionDecides) {
    // sin(pi) is exactly 0, but a computed enclosure of it has some width around 0 at whatever
    // precision, so the choice stays open.
    const Finished f = run({"approx", "sin(pi)"});
    // Status 1 rather than 2: the arguments are well formed, and it is the computation that cannot
    // conclude.
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err,
              "contfrac: sin(pi): no precision decides the nearest fraction (the value may be "
              "rational)\n");
}

TEST(PellEquals, PrintsEachClassInPellsLayouts) {
    // Without --solutions a text line holds the smallest positive member of each class, two
    // numbers to a class. For N = 61, K = 3 the second class is that of (8, -1): times the unit
    // 1766319049 + 226153980 sqrt 61 it gives x = 8 * 1766319049 - 61 * 226153980 = 335159612. In
    // JSON "fundamental" lists the classes, while "solutions" follows --solutions and holds one
    // pair by default. Having no solution is an answer like the others, not a failure.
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
    // The factor 7 does not settle the question early: 2 = 3^2 modulo 7, so 2 p^2 is a square
    // modulo 7 as well, and what remains are the p roots modulo p^2, more than 2^64 of them.
    const std::string seven = "2381976568446569247600929673437515875487"; // 7 p^2
    // A second K of the same kind shows that being out of reach is reported for one K and the run
    // goes on to the next.
    const std::string far = "4763953136893138495201859346875031750974";   // 14 p^2
    // The literal is cut after \xA9 because a hex escape takes every hex digit that follows, and
    // the e of the word would be read as one. The text starts at the colon so that it can follow
    // either the radicand alone or the K= label.
    const std::string out_of_reach = " :  hors de port\xC3\xA9"
                                     "e (trop de racines de N modulo K)\n";
    // Lines come out with N as the outer loop and K as the inner one. A range runs upwards inside
    // its item while the items keep their order, so 2,-3..-2 is answered as 2, -3, -2. The range
    // -2..2 loses its 0 and leaves four K, which makes eight lines for the non-squares 7 and 8.
    // With 0..1 a single K is left, so the K= label goes away. JSON needs no such label, as each
    // object carries its k.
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
    // One row of the table: the argument given to --equals and what must come of it. An empty ks
    // stands for a refusal, which is unambiguous because an accepted list holds at least one
    // value.
    struct Case {
        std::string equals;
        std::vector<long> ks; // the values answered in order; empty: refused
    };
    // Leaves 0 out just as the command does for a range, so values(-500, 500) has 1001 - 1 = 1000
    // members and can stand for the answers to -500..500.
    const auto values = [](long from, long to) {
        std::vector<long> ks;
        for (long k = from; k <= to; ++k)
            if (k != 0) ks.push_back(k);
        return ks;
    };
    // Writes the values as separate comma items, never as a range, so that the limit is reached by
    // items alone: values(1, 3) becomes 1,2,3.
    const auto written = [](const std::vector<long>& ks) {
        std::string out;
        for (const long k : ks)
            out += (out.empty() ? "" : ",") + std::to_string(k);
        return out;
    };
    // Takes its first list by value, so the appending works on a copy and the caller's list is
    // left as it was.
    const auto then = [](std::vector<long> ks, const std::vector<long>& more) {
        ks.insert(ks.end(), more.begin(), more.end());
        return ks;
    };
    // Each list of exactly 1000 values is paired with one of 1001. In the mixed rows 1..999 counts
    // for 999, so -7 makes it 1000 and the 8 is one too many, on whichever side of the range the
    // single items stand. The rows of repeated -7 would pass the limit if duplicates were merged
    // before counting.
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
        // The trace is cut to 40 characters because a written list of 1000 values runs to
        // thousands.
        SCOPED_TRACE("--equals " + c.equals.substr(0, 40));
        const Finished f = run({"pell", "2", "--equals", c.equals});
        if (c.ks.empty()) {
            // A refusal has three parts to check: status 2, nothing on stdout even though the
            // first 1000 values could have been answered, and the message.
            EXPECT_EQ(f.status, 2);
            EXPECT_EQ(f.out, "");
            const std::string said = "contfrac: --equals takes at most 1000 values of K: '";
            // The message goes on to quote the argument, so its fixed beginning is compared here
            // and the text from the first line break on below.
            EXPECT_EQ(f.err.substr(0, said.size()), said) << f.err;
            EXPECT_EQ(f.err.substr(f.err.find('\n')), "\nTry 'contfrac --help'.\n") << f.err;
            continue;
        }
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.err, "");
        std::vector<std::string> named;
        // The loop has no step of its own: from moves at the end of the body, past the line break
        // just found.
        for (std::size_t from = 0; from < f.out.size();) {
            const std::size_t end = f.out.find('\n', from);
            const std::string line = f.out.substr(from, end - from);
            // Keeps what stands before the colon, such as the radicand and K=5, and drops the
            // answer, which differs from one K to the next and is not what this test is about. A
            // line with no colon is kept whole and so shows up as a difference.
            named.push_back(line.substr(0, line.find(" :")));
            // A last line without a line break has to end the loop explicitly: npos + 1 is 0 and
            // would start again from the beginning.
            from = end == std::string::npos ? f.out.size() : end + 1;
        }
        // The label is expected even though N is a single radicand, since more than one K is asked
        // for in each accepted row.
        std::vector<std::string> expected;
        for (const long k : c.ks)
            expected.push_back("  rac  2   K=" + std::to_string(k));
        // Comparing the whole lists checks the number of answers, their order and the repeats at
        // once.
        EXPECT_EQ(named, expected);
    }
}

// The walk over radicands is pell's: the same text on any number of threads, in order.
TEST(PellEquals, AnswersARangeAlikeOnAnyNumberOfThreads) {
    // The run on one thread serves as the reference for the run on five. The range 2..400 has 399
    // integers, of which the 19 squares from 2^2 to 20^2 are skipped, which leaves 380.
    const Finished one = run({"pell", "2..400", "--equals", "-4", "--jobs", "1"});
    const Finished many = run({"pell", "2..400", "--equals", "-4", "--jobs", "5"});
    EXPECT_EQ(one.status, 0);
    // The outputs are compared byte for byte, so lines arriving in the order the threads finish
    // would fail here.
    EXPECT_EQ(many.out, one.out);
    // A line for each of the 380 non-squares, the first x^2 - 2 y^2 = -4 with (2, 2).
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 380);
    // The first 20 characters are exactly the first line with its line break, and 2^2 - 2 * 2^2 =
    // -4.
    EXPECT_EQ(one.out.substr(0, 20), "  rac  2 :    2   2\n");
    // Several K: each radicand's lines stay together, whichever thread made them.
    const Finished one_k = run({"pell", "2..400", "--equals", "-4..4", "--jobs", "1"});
    const Finished many_k = run({"pell", "2..400", "--equals", "-4..4", "--jobs", "5"});
    EXPECT_EQ(one_k.status, 0);
    EXPECT_EQ(many_k.out, one_k.out);
    // The range -4..4 has nine integers and loses its 0, which leaves eight K for each radicand. A
    // K without solution has its line too, so the count does not depend on the answers.
    EXPECT_EQ(std::count(one_k.out.begin(), one_k.out.end(), '\n'), 8 * 380);
}

// sqrt(7) = [2; 1, 1, 1, 4] by hand: P = 0 2 1 1 2, Q = 1 3 2 3 1, the convergents
// 2, 3, 5/2, 8/3, 37/14 and their norms -3, 2, -3, 1, -3.
TEST(SqrtSteps, PrintsTheCompleteQuotientsOfOnePeriod) {
    // Each row follows from the one before: P' = a Q - P, Q' = (N - P'^2) / Q, a' = floor((root +
    // P') / Q'). For 7, row 0 gives P = 2 * 1 - 0 = 2, Q = (7 - 4) / 1 = 3, a = floor(4 / 3) = 1.
    // The norm p^2 - 7 q^2 of row k is the Q of row k + 1 with alternating sign, starting at
    // minus: -3, 2, -3, 1. The table has T + 1 rows and ends where a is twice the root; a square
    // has T = 0, one row and norm 0.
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
    // The divisor and remainder of one row become the dividend and divisor of the next, until the
    // remainder is 0. Columns are padded to their widest entry, sign included, and a negative
    // remainder is written with a minus in place of the plus. The last convergent is the fraction
    // in lowest terms, so 6/4 ends at 3/2. In the last case the second quotient is 2^64 itself,
    // one more than an unsigned 64-bit word can hold.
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
    // The text layout is parsed, not the JSON, so the helper depends on the heading keeping its
    // four lines: the radicand with T, the unit, the recurrence and the column names.
    std::istringstream in(text);
    std::string line;
    // The loop body is empty because reading the line is all that is wanted. A shorter text, such
    // as the two lines printed for a square, ends the loop early and gives no rows.
    for (int i = 0; i < 4 && std::getline(in, line); ++i) {
    }
    std::vector<std::vector<contfrac::Integer>> rows;
    // Reads to the end of the text, so an unexpected line after the table becomes a row of its own
    // and upsets the row count its callers check.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<contfrac::Integer> row;
        // Splitting at white space drops the column padding. The words become Integers so that
        // powers past 64 bits are compared as numbers.
        for (std::string word; words >> word;)
            row.emplace_back(word);
        rows.push_back(row);
    }
    return rows;
}

// Each power against the unit raised by next_pell_solution, from the fundamental solutions
// of the plain way (the one of -1 when T is odd); its norm x^2 - N y^2 as the row says.
TEST(PellSteps, WritesThePowersOfTheFundamentalUnit) {
    // Both kinds of radicand are present: x^2 - N y^2 = -1 can be solved for 2, 5, 13 and 61, for
    // instance 18^2 - 13 * 5^2 = -1, and not for 7, 94, 991 and 4729494.
    for (const char* n : {"2", "5", "7", "13", "61", "94", "991", "4729494"}) {
        SCOPED_TRACE(n);
        const contfrac::Integer radicand(n);
        const contfrac::PellAnswer a = contfrac::solve_pell_reference(radicand);
        // The solution of -1 is taken when there is one, as it is the smaller unit and the one of
        // +1 is its square: for N = 2, (1 + sqrt 2)^2 = 3 + 2 sqrt 2. Starting from the +1
        // solution would miss every other row.
        const contfrac::PellSolution unit = a.minus ? *a.minus : a.plus;
        const Finished f = run({"pell", n, "--steps", "--solutions", "6"});
        // The rows mean nothing if the run failed, so the test of this radicand stops here and
        // shows stderr.
        ASSERT_EQ(f.status, 0) << f.err;
        const std::vector<std::vector<contfrac::Integer>> rows = power_rows(f.out);
        // Stops the test on a wrong count, because rows[0] or rows[1] is read after the loop
        // whatever its size.
        ASSERT_EQ(rows.size(), 6U) << f.out;
        contfrac::PellSolution power = unit;
        for (std::size_t j = 0; j < rows.size(); ++j) {
            SCOPED_TRACE(j + 1);
            ASSERT_EQ(rows[j].size(), 4U);
            EXPECT_EQ(rows[j][0], j + 1);
            EXPECT_EQ(rows[j][1], power.x);
            EXPECT_EQ(rows[j][2], power.y);
            // The norm is worked out from the expected power, not from the printed x and y. With a
            // unit of norm -1 it alternates -1, 1, -1 from row to row.
            EXPECT_EQ(rows[j][3], power.x * power.x - radicand * power.y * power.y);
            // Steps power from unit^(j+1) to unit^(j+2) for the next row; unit itself stays fixed
            // as the multiplier.
            power = contfrac::next_pell_solution(unit, power, radicand);
        }
        // The unit's square is the smallest solution of +1 when T is odd.
        EXPECT_EQ(rows[a.minus ? 1 : 0][1], a.plus.x);
    }
    // The recurrence is the product with the unit written out: its coefficient 21 is 7 * 3, so x_2
    // = 8 * 8 + 21 * 3 = 127 and y_2 = 3 * 8 + 8 * 3 = 48. For a square there is no unit to raise:
    // the text says so in two lines, and the JSON keeps its shape with a null unit and no powers.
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
    // A message is the text between the program's name and the closing hint, both of which are
    // added when it is compared.
    struct ErrorCase {
        std::vector<std::string> args;
        std::string message; // empty: CLI11's own words
    };
    // An error in one item quotes that item, while an empty item or too many values quotes the
    // whole argument. A 0 is dropped from a range that has other members but refused as an item of
    // its own, and 0..0 is refused because nothing is left of it. Likewise a square N given alone
    // is an error here, where a range of radicands passes over it.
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
        // These checks hold for each row: status 2 and an empty stdout, so that no partial answer
        // comes before the error.
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.out, "");
        if (c.message.empty()) {
            // rfind with position 0 can match just at the start, so this asks whether stderr
            // begins with the program's name.
            EXPECT_EQ(f.err.rfind("contfrac: ", 0), 0U) << f.err;
            EXPECT_NE(f.err.find("\nTry 'contfrac --help'.\n"), std::string::npos) << f.err;
        } else {
            EXPECT_EQ(f.err, "contfrac: " + c.message + "\nTry 'contfrac --help'.\n");
        }
    }
}

// diophantine's layouts, one for each case: the list, the polynomial families, the
// recurrence and its members, the factored form, every pair, none.
TEST(Diophantine, PrintsEachCase) {
    // The first line is the equation with everything brought to the left, and the sign and
    // squareness of D choose the case. A sample with --solutions 1 shows t = -1, 0, 1. The
    // parabola checks as x + y = 3t, whose square 9t^2 is 3x. The factored form (x + 3)(y + 2) = 7
    // has four solutions, one for each divisor 1, 7, -1, -7: x + 3 = 7 gives (4, -1). The crossing
    // lines x = y and x = -y share (0, 0), so there the heading does not promise each solution
    // once.
    expect_texts({
        {{"diophantine", "x^2 + y^2 = 5"},
         "x^2 + y^2 - 5 = 0\ncas elliptique : D = b^2 - 4ac = -4\n8 solutions\n(-2, -1)\n"
         "(-2, 1)\n(-1, -2)\n(-1, 2)\n(1, -2)\n(1, 2)\n(2, -1)\n(2, 1)\n"},
        {{"diophantine", "x^2 + y^2 + 2x + 2y + 2 = 0"},
         "x^2 + y^2 + 2x + 2y + 2 = 0\ncas elliptique : D = b^2 - 4ac = -4\n1 solution\n"
         "(-1, -1)\n"},
        {{"diophantine", "x^2 + 2xy + y^2 - 3x = 0", "--solutions", "1"},
         "x^2 + 2xy + y^2 - 3x = 0\ncas parabolique : D = b^2 - 4ac = 0\n"
         "1 famille, t entier, chaque solution une fois\nx = 3t^2, y = -3t^2 + 3t\n"
         "  t = -1 : (3, -6)\n  t = 0 : (0, 0)\n  t = 1 : (3, 0)\n"},
        // The Unicode signs and the implicit products read as their ASCII.
        {{"diophantine", "x\xC2\xB2 \xE2\x88\x92 2y\xC2\xB2 = 7", "--solutions", "1"},
         "x^2 - 2y^2 - 7 = 0\ncas hyperbolique : D = b^2 - 4ac = 8\n"
         "4 familles T^t(x_0, y_0), t entier, chaque solution une fois, avec\n"
         "  T    : (x, y) -> (3x + 4y, 2x + 3y)\n  T^-1 : (x, y) -> (3x - 4y, -2x + 3y)\n"
         "(x_0, y_0) = (-3, -1)\n  t = -1 : (-5, 3)\n  t = 0 : (-3, -1)\n  t = 1 : (-13, -9)\n"
         "(x_0, y_0) = (-3, 1)\n  t = -1 : (-13, 9)\n  t = 0 : (-3, 1)\n  t = 1 : (-5, -3)\n"
         "(x_0, y_0) = (3, -1)\n  t = -1 : (13, -9)\n  t = 0 : (3, -1)\n  t = 1 : (5, 3)\n"
         "(x_0, y_0) = (3, 1)\n  t = -1 : (5, -3)\n  t = 0 : (3, 1)\n  t = 1 : (13, 9)\n"},
        {{"diophantine", "x^2 - 2y^2 = 1", "--within", "20"},
         "x^2 - 2y^2 - 1 = 0\ncas hyperbolique : D = b^2 - 4ac = 8\n"
         "2 familles T^t(x_0, y_0), t entier, chaque solution une fois, avec\n"
         "  T    : (x, y) -> (3x + 4y, 2x + 3y)\n  T^-1 : (x, y) -> (3x - 4y, -2x + 3y)\n"
         "(x_0, y_0) = (-1, 0)\n(x_0, y_0) = (1, 0)\n\n"
         "10 solutions avec |x|, |y| <= 20\n(-1, 0)\n(1, 0)\n(-3, -2)\n(-3, 2)\n(3, -2)\n"
         "(3, 2)\n(-17, -12)\n(-17, 12)\n(17, -12)\n(17, 12)\n"},
        {{"diophantine", "--coefficients", "0", "1", "0", "2", "3", "-1"},
         "xy + 2x + 3y - 1 = 0\ncas d\xC3\xA9g\xC3\xA9n\xC3\xA9r\xC3\xA9 : D = b^2 - 4ac = 1\n"
         "forme : (x + 3)(y + 2) = 7\n4 solutions\n(4, -1)\n(-2, 5)\n(-4, -9)\n(-10, -3)\n"},
        {{"diophantine", "x^2 = y^2"},
         "x^2 - y^2 = 0\ncas d\xC3\xA9g\xC3\xA9n\xC3\xA9r\xC3\xA9 : D = b^2 - 4ac = 4\n"
         "forme : (x - y)(x + y) = 0\n2 familles, t entier\nx = t, y = t\nx = t, y = -t\n"
         "les deux droites se coupent en (0, 0), seule solution dans les deux familles\n"},
        {{"diophantine", "6x + 10y = 4"},
         "6x + 10y - 4 = 0\ncas d\xC3\xA9g\xC3\xA9n\xC3\xA9r\xC3\xA9 : D = b^2 - 4ac = 0\n"
         "forme : 6x + 10y - 4 = 0\n1 famille, t entier, chaque solution une fois\n"
         "x = 5t + 4, y = -3t - 2\n"},
        // Leading zeros are decimal, as everywhere else.
        {{"diophantine", "010x = 020 + 09y - 9y"},
         "10x - 20 = 0\ncas d\xC3\xA9g\xC3\xA9n\xC3\xA9r\xC3\xA9 : D = b^2 - 4ac = 0\n"
         "forme : 10x - 20 = 0\n1 famille, t entier, chaque solution une fois\nx = 2, y = t\n"},
        {{"diophantine", "2(x + y) = 2x + 2y"},
         "0 = 0\ncas d\xC3\xA9g\xC3\xA9n\xC3\xA9r\xC3\xA9 : D = b^2 - 4ac = 0\nforme : 0 = 0\n"
         "toute paire (x, y) est solution\n"},
        {{"diophantine", "x + x = 2x + 1"},
         "-1 = 0\ncas d\xC3\xA9g\xC3\xA9n\xC3\xA9r\xC3\xA9 : D = b^2 - 4ac = 0\nforme : -1 = 0\n"
         "pas de solution\n"},
    });
}

// "solutions":[[x,y],...] of a JSON answer, the big ones written as strings.
std::set<std::pair<std::string, std::string>> json_solutions(const std::string& json) {
    // A set of pairs of strings lets the answer be compared whatever order it lists the solutions
    // in.
    std::set<std::pair<std::string, std::string>> out;
    const std::size_t start = json.find("\"solutions\":[");
    if (start == std::string::npos) return out;
    // 13 is the length of the key with its colon and bracket, so i lands on the first pair or on
    // the bracket that closes an empty list.
    std::size_t i = start + 13;
    while (i < json.size() && json[i] == '[') {
        // A pair holds two plain numbers and nothing nested, so the first comma after i separates
        // x from y and the first closing bracket ends the pair.
        const std::size_t comma = json.find(',', i), end = json.find(']', i);
        // Removes the quotes around big numbers, so that a value reads the same whether it was
        // written as a string or as a number.
        auto plain = [](std::string v) {
            v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
            return v;
        };
        out.insert({plain(json.substr(i + 1, comma - i - 1)),
                    plain(json.substr(comma + 1, end - comma - 1))});
        i = end + 1;
        // Steps over the comma between pairs. After the last pair i stands on the list's own
        // closing bracket, which is no opening one and ends the loop.
        if (i < json.size() && json[i] == ',') ++i;
    }
    return out;
}

// The edges, each against brute force in the box |x|, |y| <= 12 through --within --json: a or
// c zero, b alone, N = 0, a square discriminant, coefficients of 10^40, and no solution for a
// congruence alone.
TEST(Diophantine, AnswersTheEdges) {
    const contfrac::Integer big("10000000000000000000000000000000000000000");
    // q repeats each equation as its six coefficients a, b, c, d, e, f with the right side moved
    // over, written by hand so that the brute force does not lean on the command's parser: xy +
    // y^2 + 3x = 9 is {0, 1, 1, 3, 0, -9}. The label degenerate covers a non-zero square D too:
    // 2x^2 + 5xy + 2y^2 has D = 25 - 16 = 9. The rows with 10^40 still have members in the box,
    // such as (-1, 0) for x^2 - 10^40 x - 2y^2 = 10^40 + 1.
    const struct {
        const char* equation;
        const char* conic;
        contfrac::QuadraticEquation q;
    } cases[] = {
        {"xy + y^2 + 3x = 9", "degenerate", {0, 1, 1, 3, 0, -9}},
        {"xy + 2y^2 + 3x = 9", "degenerate", {0, 1, 2, 3, 0, -9}},
        {"x^2 + 3xy + 4x = 0", "degenerate", {1, 3, 0, 4, 0, 0}},
        {"x^2 + 5xy - 2x + 4y = 7", "degenerate", {1, 5, 0, -2, 4, -7}},
        {"xy = 12", "degenerate", {0, 1, 0, 0, 0, -12}},
        {"7xy = 0", "degenerate", {0, 7, 0, 0, 0, 0}},
        {"x^2 - 2y^2 + 2x + 1 = 0", "hyperbolic", {1, 0, -2, 2, 0, 1}}, // N = 0: (-1, 0) alone
        {"x^2 - 2y^2 = 0", "hyperbolic", {1, 0, -2, 0, 0, 0}},
        {"2x^2 + 5xy + 2y^2 + x - y = 3", "degenerate", {2, 5, 2, 1, -1, -3}},
        {"x^2 - 3y^2 = 2", "hyperbolic", {1, 0, -3, 0, 0, -2}},       // x^2 = 2 (mod 3)
        {"x^2 - 5y^2 = 3x + 3", "hyperbolic", {1, 0, -5, -3, 0, -3}}, // x^2 - 3x - 3 odd
        {"x^2 + y^2 = 3", "elliptic", {1, 0, 1, 0, 0, -3}},
        {"4x^2 + 4xy + y^2 = 2y + 3", "parabolic", {4, 4, 1, 0, -2, -3}},
        {"10^40 x^2 + 10^40 y^2 = 2*10^40", "elliptic", {big, 0, big, 0, 0, -2 * big}},
        {"10^40 xy = 10^40", "degenerate", {0, big, 0, 0, 0, -big}},
        {"x^2 - 2y^2 + 10^40 x = 0", "hyperbolic", {1, 0, -2, big, 0, 0}},
        {"x^2 - 10^40 x - 2y^2 = 10^40 + 1", "hyperbolic", {1, 0, -2, -big, 0, -big - 1}},
        {"(10^40 x + 1)(x + y) = 10^40 + 1", "degenerate", {big, big, 0, 1, 1, -big - 1}},
    };
    // Must stay equal to the 12 passed to --within below, or the two sides search different boxes.
    constexpr long box = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.equation);
        const Finished f = run({"diophantine", c.equation, "--within", "12", "--json"});
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_NE(f.out.find(std::string("\"case\":\"") + c.conic + "\""), std::string::npos)
            << f.out;
        // Brute force over the 25 * 25 = 625 points of the box.
        std::set<std::pair<std::string, std::string>> expected;
        for (long x = -box; x <= box; ++x)
            for (long y = -box; y <= box; ++y) {
                // The coordinates become Integers before they are multiplied, so the products with
                // 10^40 are exact.
                const contfrac::Integer X = x, Y = y;
                const contfrac::QuadraticEquation& q = c.q;
                if (q.a * X * X + q.b * X * Y + q.c * Y * Y + q.d * X + q.e * Y + q.f == 0)
                    expected.insert({std::to_string(x), std::to_string(y)});
            }
        EXPECT_EQ(json_solutions(f.out), expected) << f.out;
    }
}

// What is no quadratic equation in x and y is refused with status 2, saying why and where.
TEST(Diophantine, RefusesWhatIsNoQuadraticEquation) {
    // Common to the refusals that come from reading the equation itself; the rows about the
    // arguments around it, such as a wrong number of coefficients, do without it.
    const std::string prefix = "not a quadratic equation in x and y: ";
    // Columns count from 1 and point at the offending piece: in x*xy the degree reaches 3 at the
    // y, column 4. For x^2 = y/2 the coefficient is reported as -1/2, because the right side has
    // been moved to the left. An empty message marks the row with 200 nested parentheses, where a
    // phrase is looked for instead of the full text.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"diophantine", "x^2 + y^2"},
         prefix + "'x^2 + y^2': not an equation: no '=' between two sides"},
        {{"diophantine", "x^2 = = 1"},
         prefix + "'x^2 = = 1': a side of the equation expected, found '=' at column 7"},
        {{"diophantine", "x + y + z = 1"},
         prefix + "'x + y + z = 1': a third unknown 'z' at column 9: the equation is in x and y "
                  "alone"},
        {{"diophantine", "sqrt(x) = 1"},
         prefix + "'sqrt(x) = 1': unknown name 'sqrt' at column 1: the equation is in x and y "
                  "alone"},
        {{"diophantine", "x^3 = y"},
         prefix + "'x^3 = y': a power 3 of x or y at column 1: the equation must be of degree 2 "
                  "at most in x and y"},
        {{"diophantine", "x\xC2\xB3 = y"},
         prefix + "'x\xC2\xB3 = y': a power 3 of x or y at column 1: the equation must be of "
                  "degree 2 at most in x and y"},
        {{"diophantine", "x*xy = 1"},
         prefix + "'x*xy = 1': a term of degree 3 at column 4: the equation must be of degree 2 "
                  "at most in x and y"},
        {{"diophantine", "x^2 = y/2"},
         prefix + "'x^2 = y/2': the coefficient of y is -1/2: the coefficients must be integers "
                  "(both sides times 2 would do)"},
        {{"diophantine", "0.5x = y"},
         prefix + "'0.5x = y': the coefficient '0.5' is no integer at column 1: the coefficients "
                  "must be integers"},
        {{"diophantine", "x = 1/y"},
         prefix + "'x = 1/y': a division by a polynomial in x or y at column 7"},
        {{"diophantine", "x2 = 1"},
         prefix + "'x2 = 1': '=' or an operator expected, found '2' "
                  "at column 2"},
        {{"diophantine", std::string(200, '(') + "x" + std::string(200, ')') + " = 1"}, ""},
        {{"diophantine", "--coefficients", "1", "2", "3"},
         "--coefficients takes six integers A B C D E F, of a x^2 + b xy + c y^2 + d x + e y + "
         "f = 0: 3 given"},
        {{"diophantine", "--coefficients", "1", "0", "-2", "0", "0", "1.5"},
         "the coefficients must be integers: '1.5'"},
        {{"diophantine", "x = 1", "y = 2"},
         "one equation, in quotes: 'x^2 + 3xy - y^2 + 2x = 7' (or --coefficients A B C D E F)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Finished f = run(c.args);
        // An equation that cannot be read counts as a usage error, status 2, unlike one that is
        // read but cannot be solved, which ends with 1 in the next test.
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.out, "");
        if (c.message.empty())
            EXPECT_NE(f.err.find("nested too deep"), std::string::npos) << f.err;
        else
            EXPECT_EQ(f.err, "contfrac: " + c.message + "\nTry 'contfrac --help'.\n");
    }
}

// Past the factoring allowed the answer names the number and fails, rather than claim there
// is no solution: N = -32 p q for two primes of about 100 bits.
TEST(Diophantine, NamesTheNumberItCannotFactor) {
    // The right side is given as an unexpanded product, which the equation reader multiplies out,
    // so the factors are not handed to the solver. The number in the message is 32 times that
    // product, without the sign.
    const Finished f = run({"diophantine", "x^2 - 2y^2 = 1267650600228229401496703205653 * "
                                           "2535301200456458802993406410833"});
    // Status 1: the equation is valid and it is the computation that gives up.
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "contfrac: diophantine: out of reach: could not factor "
                     "102844034832575377634685573935593066758058613040511750593246368\n");
}

} // namespace
