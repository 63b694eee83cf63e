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
        {"2e", "'*' expected at column 2 before the constant e: 2e3 is the number 2000, 2*e a "
               "product"},
        {"1e999999999", "exponent 999999999 out of range (at most 10^8 either way) at column 1"},
        {"pi(2)", "an operator or the end expected at column 3, found '('"},
        {")", "a number, a name or '(' expected at column 1, found ')'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(error_of(row.text), row.message);
    }
}

// What students type: side by side is a product, of the precedence of *, where nothing else
// could be meant; and what a keyboard or a copied formula gives, read as its ASCII.
TEST(ExpressionParser, JuxtapositionAndUnicode) {
    struct Row {
        const char* text;
        const char* tree;
    };
    const Row rows[] = {
        {"2x", "2*x"},
        {"3x^2", "3*(x^2)"},
        {"2x^2-3x-1", "((2*(x^2))-(3*x))-1"},
        {"-2x", "(-2)*x"},
        {"1/2x", "(1/2)*x"},
        {"2^3x", "(2^3)*x"},
        {"2^-3x", "(2^(-3))*x"},
        {"x(x-1)", "x*(x-1)"},
        {"2(x+1)", "2*(x+1)"},
        {"(x+1)(x-1)", "(x+1)*(x-1)"},
        {"(x+1)x", "(x+1)*x"},
        {"x^2(x-1)", "(x^2)*(x-1)"},
        {"2 x", "2*x"},
        {"2pi", "2*pi"},
        {"2sqrt(2)", "2*sqrt(2)"},
        {"sqrt(2)(3)", "sqrt(2)*3"},
        {"2exp(1)", "2*exp(1)"},
        {"2e3x", "2000*x"},
        {"x/2x", "(x/2)*x"},
        {"√2", "sqrt(2)"},
        {"√(2)", "sqrt(2)"},
        {"2√3", "2*sqrt(3)"},
        {"√2x", "sqrt(2)*x"},
        {"√x+1", "sqrt(x)+1"},
        {"√√16", "sqrt(sqrt(16))"},
        {"√2^2", "sqrt(2)^2"},
        {"-√2", "-sqrt(2)"},
        {"∛2", "cbrt(2)"},
        {"π", "pi"},
        {"2π", "2*pi"},
        {"2×3", "2*3"},
        {"2·3", "2*3"},
        {"2⋅3", "2*3"},
        {"6÷3", "6/3"},
        {"x−1", "x-1"},
        {"−x", "-x"},
        {"x²", "x^2"},
        {"x³", "x^3"},
        {"2x²", "2*(x^2)"},
        {"-x²", "-(x^2)"},
        {"(x+1)²", "(x+1)^2"},
        {"x²(x-1)", "(x^2)*(x-1)"},
        {"x²x", "(x^2)*x"},
        {"√2²", "sqrt(2)^2"},
    };
    // The tree, or the fault: a row that fails reports it.
    const auto tree_of = [](const char* text) {
        try {
            return print_expression(parse_expression(text, Variable::x));
        } catch (const ExpressionError& e) {
            return "fault: " + e.message;
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(tree_of(row.text), tree_of(row.tree));
    }
    // Refused as before: what else side by side could mean something else, or nothing.
    const Row refused[] = {
        {"pi(2)", "an operator or the end expected at column 3, found '('"},
        {"x pi", "an operator or the end expected at column 3, found 'pi'"},
        {"(x)2", "an operator or the end expected at column 4, found '2'"},
        {"2 3", "an operator or the end expected at column 3, found '3'"},
        {"2 e", "'*' expected at column 3 before the constant e: 2e3 is the number 2000, 2*e a "
                "product"},
        {"x²^2", "an operator or the end expected at column 3, found '^'"},
        {"²", "a number, a name or '(' expected at column 1, found '²'"},
        {"√", "a number, a name or '(' expected at column 2, found end of input"},
        {"√−2", "a number, a name or '(' expected at column 2, found '−'"},
        {"π π", "an operator or the end expected at column 3, found 'π'"},
        {"2π(1)", "an operator or the end expected at column 3, found '('"},
        {"sqrt 2", "'(' after sqrt expected at column 6, found '2'"},
        // Characters named as themselves, columns counted in characters, hints only for what
        // the language has.
        {"∑", "unexpected character '∑' (U+2211) at column 1"},
        {"√2+∞", "unexpected character '∞' (U+221E) at column 4"},
        {"2φ", "unexpected character 'φ' (U+03C6) at column 2; write phi"},
        {"γ", "unexpected character 'γ' (U+03B3) at column 1; write euler"},
        {"ℯ^2", "unexpected character 'ℯ' (U+212F) at column 1; write e"},
        {"∜2", "unexpected character '∜' (U+221C) at column 1; write root(x, 4)"},
        {"x⁴",
         "unexpected character '⁴' (U+2074) at column 2; write ^ for other powers: x^4, x^-1"},
        {"1–2", "unexpected character '–' (U+2013) at column 2; write - or −"},
        {"𝑥+1", "unexpected character '𝑥' (U+1D465) at column 1; write the letter x"},
        {"½", "unexpected character '½' (U+00BD) at column 1; write a fraction as 1/2"},
        {"1\u00a0+1", "unexpected character U+00A0 at column 2; write a plain space"},
        {"1\u200b", "unexpected character U+200B at column 2"},
        {"\u0301", "unexpected character U+0301 at column 1"},
        // Malformed UTF-8: a stray continuation, a truncated character, an overlong form, a
        // surrogate, past U+10FFFF, and a byte no UTF-8 has.
        {"√2\x80", "malformed UTF-8 at column 3: byte '\\x80'"},
        {"1+\xe2\x88", "malformed UTF-8 at column 3: byte '\\xe2'"},
        {"\xc0\xaf", "malformed UTF-8 at column 1: byte '\\xc0'"},
        {"\xe0\x80\xaf", "malformed UTF-8 at column 1: byte '\\xe0'"},
        {"\xed\xa0\x80", "malformed UTF-8 at column 1: byte '\\xed'"},
        {"\xf4\x90\x80\x80", "malformed UTF-8 at column 1: byte '\\xf4'"},
        {"π\xff", "malformed UTF-8 at column 2: byte '\\xff'"},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(error_of(row.text, Variable::x), row.tree);
    }
    // Without the variable, 2x is still the product: its x is what is refused.
    EXPECT_EQ(error_of("12x"), "a number expected, not the variable 'x', at column 3");
    // The printed form is ASCII and parses to the same tree.
    EXPECT_EQ(printed("2x²−√3·π", Variable::x), "2*x^2-sqrt(3)*pi");
}

// Nesting past the limit is refused before the stack is at risk, at any depth asked for; up to
// the limit it parses.
TEST(ExpressionParser, DepthLimit) {
    const int limit = contfrac::max_expression_depth;
    const auto nested = [](int n) {
        return std::string(static_cast<std::size_t>(n), '(') + "1" +
               std::string(static_cast<std::size_t>(n), ')');
    };
    EXPECT_EQ(printed(nested(limit - 1)), "1");
    for (const int n : {limit, 60000}) {
        SCOPED_TRACE(n);
        EXPECT_NE(error_of(nested(n)).find("nested too deeply"), std::string::npos);
    }
    EXPECT_NE(error_of(std::string(60000, '-') + "1").find("nested too deeply"), std::string::npos);
    // A chain of radicals nests as calls do.
    std::string radicals;
    for (int i = 0; i < 60000; ++i)
        radicals += "√";
    EXPECT_NE(error_of(radicals + "2").find("nested too deeply"), std::string::npos);
    EXPECT_EQ(parse_expression(
                  radicals.substr(0, std::size_t{3} * static_cast<std::size_t>(limit - 2)) + "2")
                  .nodes.size(),
              static_cast<std::size_t>(limit - 1));
    std::string tower = "2";
    for (int i = 0; i < 60000; ++i)
        tower += "^2";
    EXPECT_NE(error_of(tower).find("nested too deeply"), std::string::npos);
    // A long flat sum is a loop, not a nesting.
    std::string sum = "1";
    for (int i = 0; i < 60000; ++i)
        sum += "+1";
    EXPECT_EQ(parse_expression(sum).nodes.size(), 120001U);
}

} // namespace
