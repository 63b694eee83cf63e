// contfrac root and contfrac value as a user runs them: their text, their JSON and their usage
// errors.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/command_cases.hpp"
#include "tests/process.hpp"

namespace {

using command_cases::expect_texts;
using command_cases::joined;
using command_cases::run;
using command_cases::TextCase;

// Exit 2, nothing on standard output, one line naming the fault and the hint.
void expect_usage_errors(const std::vector<std::vector<std::string>>& cases) {
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(joined(args));
        const process::Finished f = run(args);
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.err.rfind("contfrac: ", 0), 0U) << f.err;
        EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 2) << f.err;
        EXPECT_NE(f.err.find("Try 'contfrac --help'."), std::string::npos);
    }
}

// The roots' terms are gp's (contfrac of polrootsreal at 3000 digits).
TEST(RootCommand, Text) {
    expect_texts({
        {{"root", "x^3-2"}, "1 3 1 5 1 1 4 1 1 8 \n"},
        {{"root", "(x^2-2)*(x-3)", "--terms", "10"},
         "-2 1 1 2 2 2 2 2 2 2 \n1 2 2 2 2 2 2 2 2 2 \n3 \n"},
        {{"root", "3*x^2 - x/2 - 1"}, "-1 2 \n0 1 2 \n"},
        {{"root", "8*x^3-6*x-1", "--terms", "5"}, "-1 4 3 1 1 \n-1 1 4 1 3 \n0 1 15 1 1 \n"},
        {{"root", "2*x-1"}, "0 2 \n"},
        {{"root", "2*x-1", "--terms", "18446744073709551615"}, "0 2 \n"},
        {{"root", "(x-1)^2*(x+2)"}, "-2 \n1 \n"},
        {{"root", "x^2+1"}, ""},
        {{"root", "x^5-x-1", "--terms", "3"}, "1 5 1 \n"},
        {{"root", "--terms", "1", "x^2-x-1"}, "-1 \n1 \n"},
        {{"root", "x^1000-x-1", "--terms", "5"}, "-1 190 1 10 4 \n1 1441 2 8 1 \n"},
    });
}

// A root of an irreducible quadratic factor is a quadratic irrational: without --terms it is
// printed as real prints one, its value then its period, exact, in its place among the others,
// beside rational roots at the ends of their isolating intervals; as polynomials are written
// (2x^2-3x-1, x²−2).  (3+sqrt(17))/4 = 1.78..., whose complete quotients run 1.78, 1.28, 3.56,
// 1.78: ( 1 1 3 ).
TEST(RootCommand, QuadraticRootsShowTheirPeriod) {
    expect_texts({
        {{"root", "2x^2-3x-1"},
         "(3-sqrt(17))/4 : -1, 1, 2, ( 1 1 3 )  T=3\n(3+sqrt(17))/4 : ( 1 1 3 )  T=3\n"},
        {{"root", "x²−2"}, "-sqrt(2) : -2, 1, 1, ( 2 )  T=1\nsqrt(2) : 1, ( 2 )  T=1\n"},
        {{"root", "(x^2-2)(x-3)"},
         "-sqrt(2) : -2, 1, 1, ( 2 )  T=1\nsqrt(2) : 1, ( 2 )  T=1\n3 \n"},
        {{"root", "x^3-2x"}, "-sqrt(2) : -2, 1, 1, ( 2 )  T=1\n0 \nsqrt(2) : 1, ( 2 )  T=1\n"},
        {{"root", "(x+4)(x-4)(x^2-17)"},
         "-sqrt(17) : -5, 1, 7, ( 8 )  T=1\n-4 \n4 \nsqrt(17) : 4, ( 8 )  T=1\n"},
        {{"root", "(x^2-2)^2(x+1)(x^2+1)"},
         "-sqrt(2) : -2, 1, 1, ( 2 )  T=1\n-1 \nsqrt(2) : 1, ( 2 )  T=1\n"},
        {{"root", "9x^2-2"},
         "-sqrt(2)/3 : -1, 1, 1, ( 8 4 )  T=2\nsqrt(2)/3 : 0, 2, ( 8 4 )  T=2\n"},
        {{"root", "x^4-5x^2+6"},
         "-sqrt(3) : -2, 3, ( 1 2 )  T=2\n-sqrt(2) : -2, 1, 1, ( 2 )  T=1\n"
         "sqrt(2) : 1, ( 2 )  T=1\nsqrt(3) : 1, ( 1 2 )  T=2\n"},
        {{"root", "x^2-7", "--kind", "nearest"},
         "-sqrt(7) : -3, ( 3 -6 )  T=2\nsqrt(7) : 3, ( -3 6 )  T=2\n"},
        {{"root", "(x^2-2)(x^3-2)"},
         "-sqrt(2) : -2, 1, 1, ( 2 )  T=1\n1 3 1 5 1 1 4 1 1 8 \nsqrt(2) : 1, ( 2 )  T=1\n"},
        // --terms asks for terms: the leading ones, as for real.
        {{"root", "x^2-2", "--terms", "4"}, "-2 1 1 2 \n1 2 2 2 \n"},
        {{"root", "2x^2-3x-1", "--json"},
         "{\"input\":\"2x^2-3x-1\",\"root\":1,\"value\":{\"p\":3,\"b\":-1,\"d\":17,\"q\":4},"
         "\"preperiod\":[-1,1,2],\"period\":[1,1,3]}\n"
         "{\"input\":\"2x^2-3x-1\",\"root\":2,\"value\":{\"p\":3,\"b\":1,\"d\":17,\"q\":4},"
         "\"preperiod\":[],\"period\":[1,1,3]}\n"},
        {{"root", "x^2-7", "--kind", "backward", "--json"},
         "{\"input\":\"x^2-7\",\"kind\":\"backward\",\"root\":1,\"value\":{\"p\":0,\"b\":-1,"
         "\"d\":7,\"q\":1},\"preperiod\":[-2,2],\"period\":[3,2,2,2,3]}\n"
         "{\"input\":\"x^2-7\",\"kind\":\"backward\",\"root\":2,\"value\":{\"p\":0,\"b\":1,"
         "\"d\":7,\"q\":1},\"preperiod\":[3],\"period\":[3,6]}\n"},
    });
}

// An irrational root beside a rational one, whose isolating interval ends at it (gp's terms).
TEST(RootCommand, RootsNextToExactOnes) {
    expect_texts({
        {{"root", "x^3-2*x", "--terms", "6"}, "-2 1 1 2 2 2 \n0 \n1 2 2 2 2 2 \n"},
        {{"root", "(x-1)*(x^2-2)*(2*x-1)", "--terms", "6"},
         "-2 1 1 2 2 2 \n0 2 \n1 \n1 2 2 2 2 2 \n"},
        {{"root", "x*(x-1)*(x-2)*(x^2-3)", "--terms", "6"},
         "-2 3 1 2 1 2 \n0 \n1 \n1 1 2 1 2 1 \n2 \n"},
        {{"root", "(x+4)*(x-4)*(x^2-17)", "--terms", "6"},
         "-5 1 7 8 8 8 \n-4 \n4 \n4 8 8 8 8 8 \n"},
    });
}

// A root 10^-30 above the end 0 of its isolating interval: 1/x = 10^30 + x^98, so the terms are
// 0, 10^30 and floor((10^30 + x^98)^98) = 10^2940 (gp agrees at 6500 digits).
TEST(RootCommand, RootNearAnEnd) {
    const std::string big = "\"1" + std::string(2940, '0') + "\"";
    expect_texts({{{"root", "x^99+10^30*x-1", "--terms", "3", "--json"},
                   "{\"input\":\"x^99+10^30*x-1\",\"root\":1,\"terms\":[0,"
                   "\"1000000000000000000000000000000\"," +
                       big + "]}\n"}});
}

// Wilkinson's polynomial, perturbed: twenty roots, the pairs near 2k - 1 and 2k close together.
TEST(RootCommand, CloseRoots) {
    std::string wilkinson;
    for (int i = 1; i <= 20; ++i)
        wilkinson += "(x-" + std::to_string(i) + ")*";
    wilkinson.back() = '+';
    wilkinson += "x^19/10^10";
    expect_texts({{{"root", wilkinson, "--terms", "6"},
                   "1 1216451004088319999999999977 2 4 1 2 \n"
                   "1 1 122115587343750000010 1 203 2 \n"
                   "3 6120609487537962 2 1 1 3 \n"
                   "3 1 4566999971871 1 9 1 \n"
                   "5 16454351492 6 14 9 1 \n"
                   "5 1 171678475 1 3 20 \n"
                   "7 3933232 1 53 2 9 \n"
                   "7 1 167518 2 4 8 \n"
                   "9 11911 1 7 1 7 \n"
                   "9 1 1317 1 4 2 \n"
                   "11 213 1 2 32 1 \n"
                   "11 1 50 1 1 1 \n"
                   "13 15 2 3 14 1 \n"
                   "13 1 6 1 13 10 \n"
                   "15 3 1 47 4 2 \n"
                   "15 1 2 1 1 1 \n"
                   "17 5 2 2 3 1 \n"
                   "17 1 7 1 15 1 \n"
                   "19 33 1 3 1 2 \n"
                   "19 1 228 2 2 10 \n"}});
}

TEST(RootCommand, Json) {
    expect_texts({
        {{"root", "x^2 - 2", "--json", "--terms", "3"},
         "{\"input\":\"x^2-2\",\"root\":1,\"terms\":[-2,1,1]}\n"
         "{\"input\":\"x^2-2\",\"root\":2,\"terms\":[1,2,2]}\n"},
        {{"root", "x^2+1", "--json"}, ""},
        {{"root", "10^20*x-1", "--json"},
         "{\"input\":\"10^20*x-1\",\"root\":1,\"terms\":[0,\"100000000000000000000\"]}\n"},
    });
}

TEST(RootCommand, UsageErrors) {
    expect_usage_errors({
        {"root", "0"},
        {"root", "5"},
        {"root", "x-x"},
        {"root", "x^1.5-2"},
        {"root", "sin(x)"},
        {"root", "y^2-2"},
        {"root", "x^100000-2"},
        {"root", "(x^2)^501"},
        {"root", "pi*x"},
        {"root", "x/(x-1)"},
        {"root", "x^-1"},
        {"root", "2^x"},
        {"root", "1/0*x"},
        {"root", "10^10^10*x"},
        {"root", ""},
        {"root", "x^2-2", "--terms", "0"},
        {"root", "(x-1"},
        {"root", std::string(60000, '(') + "x" + std::string(60000, ')')},
        {"root"},
    });
}

// The issue's own examples and each way of writing the operands.
TEST(ValueCommand, Text) {
    expect_texts({
        {{"value", "3", "7", "15", "1"}, "355/113\n"},
        {{"value", "2", "(", "1", "1", "1", "4", ")"}, "sqrt(7)\n"},
        {{"value", "2, ( 1 1 1 4 )"}, "sqrt(7)\n"},
        {{"value", "[0; 1, (8, 3, 34, 3)]"}, "(1+2*sqrt(3))/5\n"},
        {{"value", "(2)"}, "1+sqrt(2)\n"},
        {{"value", "-1", "(1", "3", "1)"}, "(-5+sqrt(17))/4\n"},
        {{"value", "-7"}, "-7\n"},
    });
}

// A rule's value to D certified decimals, its JSON, and its terms through real and approx as
// the value itself gives them.
TEST(ValueCommand, Rule) {
    expect_texts({
        {{"value", "[2; (1, 2k, 1) for k >= 1]", "--digits", "30"},
         "2.718281828459045235360287471352...\n"},
        {{"value", "[0; (2k+1) for k >= 0]"},
         "0.76159415595576488811945828260479359041276859725793...\n"},
        {{"value", "[-1; (k) for k >= 1]", "--digits", "5", "--json"},
         "{\"input\":\"[-1; (k) for k >= 1]\",\"digits\":5,\"decimal\":\"-0.30222\"}\n"},
        {{"real", "[2; (1, 2k, 1) for k >= 1]", "--terms", "12", "--only-terms"},
         "2 1 2 1 1 4 1 1 6 1 1 8 \n"},
        {{"real", "[0; (2k+1) for k >= 0]", "--terms", "6", "--only-terms", "--kind", "nearest"},
         "1 -4 -5 -7 -9 -11 \n"},
        {{"real", "[1; (2)]"}, "[1;(2)] : 1, ( 2 )  T=1\n"},
        {{"approx", "[2; (1, 2k, 1) for k >= 1]", "--max-denominator", "1000"}, "1457/536\n"},
        {{"approx", "[3; 7, 15, 1]"}, "355/113\n"},
    });
}

TEST(ValueCommand, Json) {
    expect_texts({
        {{"value", "[0; 1, (8, 3, 34, 3)]", "--json"},
         "{\"input\":\"[0; 1, (8, 3, 34, 3)]\",\"value\":{\"p\":1,\"b\":2,\"d\":3,\"q\":5}}\n"},
        {{"value", "--json", "3", "7", "15", "1"},
         "{\"input\":\"3 7 15 1\",\"value\":{\"p\":355,\"b\":0,\"d\":1,\"q\":113}}\n"},
        {{"value", "--json", "(10000000000)"},
         "{\"input\":\"(10000000000)\",\"value\":{\"p\":5000000000,\"b\":1,"
         "\"d\":\"25000000000000000001\",\"q\":1}}\n"},
    });
}

TEST(ValueCommand, UsageErrors) {
    expect_usage_errors({
        {"value", "2", "(", ")"},
        {"value", "2", "(1)", "3"},
        {"value", "1", "0", "2"},
        {"value", "1", "-2"},
        {"value", "1.5"},
        {"value", "2", "(", "1", "1"},
        {"value", "2", "1)"},
        {"value", "[1; 2"},
        {"value", ""},
        {"value"},
        {"value", "1 " + std::string(60000, '(') + "2" + std::string(60000, ')')},
        {"value", "[2; (1, 2k-2, 1) for k >= 1]"},
        {"value", "[2; (5-k) for k >= 1]"},
        {"value", "[2; (1, 2n, 1) for k >= 1]"},
        {"value", "[2; (1, 2k, 1) for n >= 1]"},
        {"value", "[2; (k^65) for k >= 1]"},
        {"value", "[2; (k/2) for k >= 1]"},
        {"value", "[2; (1, 2k, 1) for k >= 1]", "--kind", "nearest"},
        {"value", "[2; (1, 2k, 1) for k >= 1]", "--digits", "0"},
        {"value", "[2; (1, 2k, 1) for k >= 1]", "--digits", "1000000000"},
        {"value", "[1; (2)]", "--digits", "10"},
        {"real", "[2; (1, 2k-2, 1) for k >= 1]"},
        {"approx", "[2; (1, 2n, 1) for k >= 1]"},
    });
}

// The text of a JSON array of the integers as contfrac writes it: "[2,1,1,1,4]", a term of
// more than 16 digits (beyond 2^53) as a string.
std::string json_array(const std::string& terms) {
    std::string out = "[";
    std::size_t start = 0;
    while (start < terms.size()) {
        const std::size_t end = std::min(terms.find(' ', start), terms.size());
        const std::string term = terms.substr(start, end - start);
        out += (start > 0 ? "," : "") + (term.size() > 16 ? "\"" + term + "\"" : term);
        start = end + 1;
    }
    return out + "]";
}

// real reads the value back to the very expansion written, when that one is canonical: the
// shortest pre-period and period, and a finite one not ending in 1.
void expect_round_trips(const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [preperiod, period] : rows) {
        std::string written = preperiod;
        if (!period.empty()) written.append(" (").append(period).append(")");
        SCOPED_TRACE(written);
        const process::Finished value = run({"value", written});
        ASSERT_EQ(value.status, 0) << value.err;
        ASSERT_FALSE(value.out.empty());
        const std::string printed = value.out.substr(0, value.out.size() - 1);
        const process::Finished real = run({"real", printed, "--json"});
        ASSERT_EQ(real.status, 0) << printed << ": " << real.err;
        const std::string expected = period.empty() ? "\"terms\":" + json_array(preperiod)
                                                    : "\"preperiod\":" + json_array(preperiod) +
                                                          ",\"period\":" + json_array(period);
        EXPECT_NE(real.out.find(expected), std::string::npos) << printed << ": " << real.out;
    }
}

TEST(ValueCommand, RealReadsTheValueBack) {
    expect_round_trips({
        {"2", "1 1 1 4"},
        {"0 1", "8 3 34 3"},
        {"", "1"},
        {"", "3"},
        {"", "1 2"},
        {"-1", "1 3 1"},
        {"0 2", "1"},
        {"0 3", "3 6"},
        {"-2", "1 1 2"},
        {"3", "6"},
        {"1", "100 200"},
        {"5", "1 2 3"},
        {"-5 1 3", "2"},
        {"12345678901234567890", "7"},
        {"3 7 16", ""},
        {"-7 2", ""},
        {"0", ""},
    });
}

// 1 + sqrt(2) and 1 + sqrt(3) are reduced, hence purely periodic: no pre-period [2] before
// the period of sqrt(d).
TEST(ValueCommand, RealReadsPurelyPeriodicSurdsBack) {
    expect_round_trips({{"", "2"}, {"", "2 1"}});
}

} // namespace
