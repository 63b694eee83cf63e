/*
 * Checks reading, printing and evaluating continued fractions that a user writes with an optional
 * repeating period. Tables of text are parsed and compared with expected terms or with the full
 * error message, and parsed forms are printed and read again. Further tables turn an expansion
 * into the number (p + b*sqrt(d))/q and that number into text. The last test goes from text to
 * value, to the value's own terms and back to the value, so it leans on the parsing and evaluation
 * checked before it.
 */
#include "engine/expansions/written_expansion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terms.hpp"

namespace {

using contfrac::Integer;
using contfrac::WrittenExpansion;

using test_terms::terms_of;

// Takes plain longs so that table rows stay short. An empty list is a real case: no period means a
// finite expansion, as in "-7", and no pre-period means the period starts at once, as in "(2)".
WrittenExpansion expansion(const std::vector<long>& preperiod, const std::vector<long>& period) {
    return {terms_of(preperiod), terms_of(period)};
}

// Each form a user types, and the bracket form printed back, which reads the same.
TEST(WrittenExpansion, FormsAndPrintBack) {
    struct Row {
        const char* text;
        // Pre-period and period are held apart, so "5(3)" must give {5} and {3}, not the two terms
        // 5 and 3.
        WrittenExpansion expected;
        const char* printed;
    };
    const Row rows[] = {
        {"3 7 15 1", expansion({3, 7, 15, 1}, {}), "[3; 7, 15, 1]"},
        {"2 ( 1 1 1 4 )", expansion({2}, {1, 1, 1, 4}), "[2; (1, 1, 1, 4)]"},
        {"2, ( 1 1 1 4 )", expansion({2}, {1, 1, 1, 4}), "[2; (1, 1, 1, 4)]"},
        {"(2)", expansion({}, {2}), "[(2)]"},
        {"[0; 1, (8, 3, 34, 3)]", expansion({0, 1}, {8, 3, 34, 3}), "[0; 1, (8, 3, 34, 3)]"},
        {" [ -1 ; ( 1 , 3 , 1 ) ] ", expansion({-1}, {1, 3, 1}), "[-1; (1, 3, 1)]"},
        {"-7", expansion({-7}, {}), "[-7]"},
        {"+4 2", expansion({4, 2}, {}), "[4; 2]"},
        {"0,1,(2)", expansion({0, 1}, {2}), "[0; 1, (2)]"},
        {"5(3)", expansion({5}, {3}), "[5; (3)]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const WrittenExpansion parsed = contfrac::parse_written_expansion(row.text);
        EXPECT_EQ(parsed, row.expected);
        EXPECT_EQ(contfrac::print_written_expansion(parsed), row.printed);
        // The printed form must give the same terms as the typed one, which ties the parser and
        // the printer to each other and not only to the table.
        EXPECT_EQ(contfrac::parse_written_expansion(row.printed), row.expected);
    }
    // Thirty digits do not fit in 64 bits, so a term read through a machine integer would fail
    // here.
    const std::string big = "123456789012345678901234567890";
    EXPECT_EQ(contfrac::parse_written_expansion("1 (" + big + ")").period.front(), Integer(big));
}

// Each fault, named with its column.
TEST(WrittenExpansion, Faults) {
    struct Row {
        const char* text;
        const char* message;
    };
    // Columns count from 1 and blanks count too, so the end of three blanks is column 4. A bad
    // token is quoted whole from its first character: "1 2x" reports '2x' at column 3, not the x
    // at column 4.
    const Row rows[] = {
        {"", "a term expected at column 1, found end of input"},
        {"   ", "a term expected at column 4, found end of input"},
        {"2 ( )", "empty period at column 3"},
        {"2 (1) 3", "terms after the period at column 7"},
        {"(1) (2)", "terms after the period at column 5"},
        {"1 0 2", "a term after the first must be positive, found '0' at column 3"},
        {"1 -2", "a term after the first must be positive, found '-2' at column 3"},
        {"(0)", "a term after the first must be positive, found '0' at column 2"},
        {"1.5", "not an integer at column 1: '1.5'"},
        {"1 2x", "not an integer at column 3: '2x'"},
        {"-", "not an integer at column 1: '-'"},
        {"2 (1 1", "')' expected at column 7, found end of input"},
        {"2 1)", "unbalanced ')' at column 4"},
        {"[1; 2", "']' expected at column 6, found end of input"},
        {"1 2]", "unbalanced ']' at column 4"},
        {"[1] 2", "unexpected '2' at column 5"},
        {"2 ((1))", "parentheses nested inside the period at column 4"},
        {"1,,2", "a term expected at column 3, found ','"},
        {"1, 2,", "a term expected at column 6, found end of input"},
        {"(1,)", "a term expected at column 4, found ')'"},
        {"1; 2; 3", "a term expected at column 5, found ';'"},
        {"[]", "a term expected at column 2, found ']'"},
        {"1 \x01", "not an integer at column 3: '\x01'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            contfrac::parse_written_expansion(row.text);
            // Reached only when no error was thrown; without it a text wrongly accepted would pass
            // the row silently.
            ADD_FAILURE() << "parsed";
        } catch (const contfrac::WrittenExpansionError& e) {
            EXPECT_EQ(e.message, row.message);
        }
    }
}

// Deep nesting stops at the second parenthesis, whatever follows.
TEST(WrittenExpansion, DeepNesting) {
    // The second '(' is at column 4, right after the first. The length matters because a parser
    // that recursed once per parenthesis could exhaust the stack.
    const std::string text = "1 " + std::string(60000, '(') + "2" + std::string(60000, ')');
    EXPECT_THROW(contfrac::parse_written_expansion(text), contfrac::WrittenExpansionError);
}

// The values were checked against gp: 200 periods' convergent beside the closed form, at 300
// digits.
TEST(WrittenExpansion, ExactValues) {
    struct Row {
        const char* text;
        // The value is (p + b*sqrt(d))/q; the rational rows have b = 0 and d = 1.
        long p, b, d, q;
        const char* printed;
    };
    // For "0 2 (1)" the period is y = (1+sqrt(5))/2, then 2 + 1/y = (3+sqrt(5))/2, whose inverse
    // is (3-sqrt(5))/2: the sign goes to b and q stays positive.
    const Row rows[] = {
        {"3 7 15 1", 355, 0, 1, 113, "355/113"},
        {"-7 2", -13, 0, 1, 2, "-13/2"},
        {"1 1", 2, 0, 1, 1, "2"},
        {"0", 0, 0, 1, 1, "0"},
        {"2 ( 1 1 1 4 )", 0, 1, 7, 1, "sqrt(7)"},
        {"[0; 1, (8, 3, 34, 3)]", 1, 2, 3, 5, "(1+2*sqrt(3))/5"},
        {"(2)", 1, 1, 2, 1, "1+sqrt(2)"},
        {"(1)", 1, 1, 5, 2, "(1+sqrt(5))/2"},
        {"-1 (1 3 1)", -5, 1, 17, 4, "(-5+sqrt(17))/4"},
        {"0 (2)", -1, 1, 2, 1, "-1+sqrt(2)"},
        {"0 2 (1)", 3, -1, 5, 2, "(3-sqrt(5))/2"},
        {"-2 (1 1 2)", -6, 1, 10, 2, "(-6+sqrt(10))/2"},
        {"(2 1)", 1, 1, 3, 1, "1+sqrt(3)"},
        {"1 (100 200)", -99, 1, 10002, 1, "-99+sqrt(10002)"},
        {"0 3 (3 6)", 0, 1, 11, 11, "sqrt(11)/11"},
        {"4 (1 3 1 8)", 0, 1, 23, 1, "sqrt(23)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const contfrac::QuadraticIrrational x =
            contfrac::expansion_value(contfrac::parse_written_expansion(row.text));
        // Each part is compared, not just the number, so an unreduced form such as (2+2*sqrt(5))/4
        // for "(1)" would fail.
        EXPECT_EQ(x.p, row.p);
        EXPECT_EQ(x.b, row.b);
        EXPECT_EQ(x.d, row.d);
        EXPECT_EQ(x.q, row.q);
        EXPECT_EQ(contfrac::format_value(x), row.printed);
    }
}

// Each canonical shape, with the fewest signs.
TEST(WrittenExpansion, CanonicalText) {
    struct Row {
        long p, b, d, q;
        const char* printed;
    };
    // Parentheses appear only when a sum is divided: 2-3*sqrt(5) and -3*sqrt(2)/5 need none. A
    // factor of 1 and a denominator of 1 are left out.
    const Row rows[] = {
        {-4, 0, 1, 1, "-4"},
        {-4, 0, 1, 7, "-4/7"},
        {0, 1, 7, 1, "sqrt(7)"},
        {0, -1, 7, 1, "-sqrt(7)"},
        {0, 3, 2, 1, "3*sqrt(2)"},
        {0, -3, 2, 5, "-3*sqrt(2)/5"},
        {0, 1, 5, 2, "sqrt(5)/2"},
        {2, -3, 5, 1, "2-3*sqrt(5)"},
        {-1, 1, 2, 1, "-1+sqrt(2)"},
        {1, 2, 3, 5, "(1+2*sqrt(3))/5"},
        {-5, -1, 17, 4, "(-5-sqrt(17))/4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printed);
        EXPECT_EQ(contfrac::format_value({row.p, row.b, row.d, row.q}), row.printed);
    }
}

// The value's own expansion, found from its reduced complete quotients, has the same value:
// the way back and the way forth agree, whatever pre-period and period were written.
TEST(WrittenExpansion, ValueAndExpansionAgree) {
    // Some texts are longer than they need be: "(7 7 7)" repeats (7), and "0 1 (1)" equals "0
    // (1)".
    const char* texts[] = {"2 ( 1 1 1 4 )",
                           "3 (1 1) ",
                           "1 2 3 (4 5 6)",
                           "-5 1 1 (2 2)",
                           "(7 7 7)",
                           "0 1 (1)",
                           "9 8 7 6 5 4 3 2 (1 2 3 4 5 6 7 8 9)"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const contfrac::QuadraticIrrational x =
            contfrac::expansion_value(contfrac::parse_written_expansion(text));
        const contfrac::PeriodicTerms terms = contfrac::periodic_terms(x);
        // Values are compared and not terms, since the terms found may be split differently from
        // those written.
        EXPECT_EQ(contfrac::expansion_value({terms.preperiod, terms.period}), x);
    }
}

} // namespace
