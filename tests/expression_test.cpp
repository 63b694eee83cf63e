/*
 * Checks the expression parser and printer by comparing trees, printed text and error messages.
 * printed chains parse_expression and print_expression, while error_of turns a thrown
 * ExpressionError into its message, so a table row needs just strings. Round trips tie the two
 * halves together: a tree that is printed and parsed again must equal itself. The depth tests work
 * on both sides of max_expression_depth.
 */
#include "engine/reals/expression.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using contfrac::Expression;
using contfrac::ExpressionError;
using contfrac::parse_expression;
using contfrac::print_expression;
using contfrac::Variable;

std::string printed(const std::string& text, Variable variable = Variable::none) {
    return print_expression(parse_expression(text, variable));
}

std::string error_of(const std::string& text, Variable variable = Variable::none) {
    try {
        parse_expression(text, variable);
    } catch (const ExpressionError& e) {
        return e.message;
    }
    // Returned when nothing was thrown, so a text that should have failed shows up as a readable
    // mismatch.
    return "(parsed)";
}

// Precedence and associativity, read from the fully parenthesised form.
TEST(ExpressionParser, PrecedenceAndAssociativity) {
    struct Row {
        const char* text;
        const char* tree;
    };
    // The right-hand text is parsed as well, so its parentheses state the grouping and leave no
    // trace in the tree. Literals compare by value, not spelling: 12.5e-3 equals 125e-4, and 2e3
    // equals 2000. The minus sign stays an operator outside the literal.
    const Row rows[] = {
        {"2^3^2", "(2^(3^2))"},
        {"1-2-3", "((1-2)-3)"},
        {"8/4/2", "((8/4)/2)"},
        {"1+2*3", "(1+(2*3))"},
        {"-2^2", "(-(2^2))"},
        {"(-2)^2", "((-2)^2)"},
        {"2^-1", "(2^(-1))"},
        {"2*-3", "(2*(-3))"},
        {"+5", "5"},
        {"--1", "(-(-1))"},
        {"e^pi", "(e^pi)"},
        {" ( 1 + 2 * sqrt ( 3 ) ) / 5 ", "((1+(2*sqrt(3)))/5)"},
        {"root(2, 3)", "root(2,3)"},
        {"-12.5e-3", "(-125e-4)"},
        {".5+3.", "(5e-1+3)"},
        {"2e3", "2000"},
        {"1E+2", "100"},
        {"euler*catalan-phi", "((euler*catalan)-phi)"},
        {"zeta(3)+gamma(1/3)", "(zeta(3)+gamma((1/3)))"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_expression(row.text), parse_expression(row.tree));
        EXPECT_EQ(parse_expression(printed(row.text)), parse_expression(row.text));
    }
    // Printed with the parentheses precedence needs, and no more.
    EXPECT_EQ(printed("((1+2)*(3-(4-5)))/(-(2^3)^2)"), "(1+2)*(3-(4-5))/-(2^3)^2");
    EXPECT_EQ(printed("(-2)^-2^(1/2)"), "(-2)^-2^(1/2)");
}

// The printed text nests no deeper than the text it came from, so it parses again.
TEST(ExpressionParser, PrintsWithinTheDepthLimit) {
    // Three levels short of the limit, which leaves room for the sqrt, power or subtraction
    // wrapped round the run of minuses.
    const std::string minuses(static_cast<std::size_t>(contfrac::max_expression_depth) - 3, '-');
    for (const std::string& text : {minuses + "1", "x/2-" + minuses + "3-x", "2^" + minuses + "2",
                                    "sqrt(" + minuses + "pi)"}) {
        SCOPED_TRACE(text);
        const Expression tree = parse_expression(text, Variable::x);
        EXPECT_EQ(parse_expression(print_expression(tree), Variable::x), tree);
    }
}

TEST(ExpressionParser, VariableOnlyWhereAllowed) {
    EXPECT_EQ(printed("(3*(x^2))-(x/2)-1", Variable::x), "3*x^2-x/2-1");
    EXPECT_NE(error_of("x^2-2").find("variable 'x'"), std::string::npos);
    // Allowing x does not admit other letters: y stays an unknown name.
    EXPECT_NE(error_of("y^2-2", Variable::x).find("unknown name 'y'"), std::string::npos);
}

// Each fault named, with where it is.
TEST(ExpressionParser, Faults) {
    struct Row {
        const char* text;
        const char* message;
    };
    // Columns count from 1, and the end of input is one past the last character: the first text
    // has 14, hence column 15. A literal takes the longest valid number, so 1.2.3 stops after 1.2
    // and the fault is .3 at column 4; in 2e the e is read as a name.
    const Row rows[] = {
        {"(1+2*sqrt(3)/5", "')' expected at column 15, found end of input"},
        {"sqrt(2", "')' expected at column 7, found end of input"},
        {"1+", "a number, a name or '(' expected at column 3, found end of input"},
        {"foo(2)", "unknown name 'foo' at column 1"},
        {"pi pi", "an operator or the end expected at column 4, found 'pi'"},
        {"2^^3", "a number, a name or '(' expected at column 3, found '^'"},
        {"sqrt()", "a number, a name or '(' expected at column 6, found ')'"},
        {"root(2)", "',' (root(x, n) takes two arguments) expected at column 7, found ')'"},
        {"sqrt 2", "'(' after sqrt expected at column 6, found '2'"},
        {"sqrt(2,3)", "')' expected at column 7, found ','"},
        {"", "empty expression"},
        {"   ", "empty expression"},
        {"1.2.3", "an operator or the end expected at column 4, found '.3'"},
        {"2#", "unexpected character '#' at column 2"},
        {"2\x01", "unexpected character '\\x01' at column 2"},
        {"2e", "an operator or the end expected at column 2, found 'e'"},
        {"1e999999999", "exponent 999999999 out of range (at most 10^8 either way) at column 1"},
        {"pi(2)", "an operator or the end expected at column 3, found '('"},
        {")", "a number, a name or '(' expected at column 1, found ')'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(error_of(row.text), row.message);
    }
}

// Nesting past the limit is refused before the stack is at risk, at any depth asked for; up to
// the limit it parses.
TEST(ExpressionParser, DepthLimit) {
    const int limit = contfrac::max_expression_depth;
    const auto nested = [](int n) {
        return std::string(static_cast<std::size_t>(n), '(') + "1" +
               std::string(static_cast<std::size_t>(n), ')');
    };
    // One pair fewer than the limit still parses, and the limit itself is the first depth refused
    // below.
    EXPECT_EQ(printed(nested(limit - 1)), "1");
    for (const int n : {limit, 60000}) {
        SCOPED_TRACE(n);
        EXPECT_NE(error_of(nested(n)).find("nested too deeply"), std::string::npos);
    }
    // Parentheses are not the only way to nest: each minus holds the next one, and each ^ in the
    // tower below takes all that follows as its exponent.
    EXPECT_NE(error_of(std::string(60000, '-') + "1").find("nested too deeply"), std::string::npos);
    std::string tower = "2";
    for (int i = 0; i < 60000; ++i)
        tower += "^2";
    EXPECT_NE(error_of(tower).find("nested too deeply"), std::string::npos);
    // A long flat sum is a loop, not a nesting.
    std::string sum = "1";
    for (int i = 0; i < 60000; ++i)
        sum += "+1";
    // 60001 numbers and 60000 additions make 120001 nodes.
    EXPECT_EQ(parse_expression(sum).nodes.size(), 120001U);
}

} // namespace
