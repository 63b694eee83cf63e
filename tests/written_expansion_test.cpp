#include "engine/written_expansion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using contfrac::Integer;
using contfrac::WrittenExpansion;

std::vector<Integer> terms_of(const std::vector<long>& values) {
    std::vector<Integer> terms;
    terms.reserve(values.size());
    for (const long v : values)
        terms.emplace_back(v);
    return terms;
}

WrittenExpansion expansion(const std::vector<long>& preperiod, const std::vector<long>& period) {
    return {terms_of(preperiod), terms_of(period)};
}

// Each form a user types, and the bracket form printed back, which reads the same.
TEST(WrittenExpansion, FormsAndPrintBack) {
    struct Row {
        const char* text;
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
        EXPECT_EQ(contfrac::parse_written_expansion(row.printed), row.expected);
    }
    const std::string big = "123456789012345678901234567890";
    EXPECT_EQ(contfrac::parse_written_expansion("1 (" + big + ")").period.front(), Integer(big));
}

// Each fault, named with its column.
TEST(WrittenExpansion, Faults) {
    struct Row {
        const char* text;
        const char* message;
    };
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
            ADD_FAILURE() << "parsed";
        } catch (const contfrac::WrittenExpansionError& e) {
            EXPECT_EQ(e.message, row.message);
        }
    }
}

// Deep nesting stops at the second parenthesis, whatever follows.
TEST(WrittenExpansion, DeepNesting) {
    const std::string text = "1 " + std::string(60000, '(') + "2" + std::string(60000, ')');
    EXPECT_THROW(contfrac::parse_written_expansion(text), contfrac::WrittenExpansionError);
}

} // namespace
