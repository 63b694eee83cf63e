/*
 * Checks how continued fractions written as text are read, printed back and evaluated, for finite,
 * periodic and rule-generated terms. Text goes through parse_written_expansion, and the result is
 * then compared directly, printed, listed term by term, or turned into an exact quadratic value or
 * decimal digits. Bad input must raise WrittenExpansionError with its exact message, column
 * included. Cases mostly sit in local tables walked by one loop, with SCOPED_TRACE naming the row
 * that failed. Decimal digits are measured against Arb's own constants, and the tests share no
 * state, so they may run in any order.
 */
#include "engine/expansions/written_expansion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/integers/flint_values.hpp"
#include "engine/reals/expression.hpp"
#include "tests/terms.hpp"

namespace {

using contfrac::Integer;
using contfrac::WrittenExpansion;

using test_terms::terms_of;

// Takes plain longs so that table rows stay short. An empty period stands for a finite expansion,
// and an empty pre-period for one that repeats from its first term.
WrittenExpansion expansion(const std::vector<long>& preperiod, const std::vector<long>& period) {
    return {terms_of(preperiod), terms_of(period)};
}

// Each form a user types, and the bracket form printed back, which reads the same.
TEST(WrittenExpansion, FormsAndPrintBack) {
    // The printed text is also used as input, so it must itself be a form the parser reads.
    struct Row {
        const char* text;
        WrittenExpansion expected;
        const char* printed;
    };
    // Commas, semicolons, brackets, spaces and a leading plus vary freely in the input but reach
    // one printed form: "2 ( 1 1 1 4 )" and "2, ( 1 1 1 4 )" give the same terms and the same
    // text.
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
        // Reading the printed form is held against the expected terms, not against the first
        // parse, so it stands even when the first check fails.
        EXPECT_EQ(contfrac::parse_written_expansion(row.printed), row.expected);
    }
    // Thirty digits do not fit in 64 bits, so this term must be read straight into an Integer. It
    // stands outside the table because expansion() takes only longs.
    const std::string big = "123456789012345678901234567890";
    EXPECT_EQ(contfrac::parse_written_expansion("1 (" + big + ")").period.front(), Integer(big));
}

// Each fault, named with its column.
TEST(WrittenExpansion, Faults) {
    // The message is compared whole, so a change of wording or of column in the parser must be
    // repeated here.
    struct Row {
        const char* text;
        const char* message;
    };
    // Columns count from 1 and point at the offending token, not at the space before it: in "2 (1)
    // 3" the 3 stands at column 7. At the end of input the column is one past the text, so three
    // spaces give 4. "(0)" is refused although its 0 is written first, because a period comes
    // round again and its first term then follows others.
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
            // Without this line a text that wrongly parses would pass unnoticed, since the message
            // is checked only in the catch block.
            ADD_FAILURE() << "parsed";
        } catch (const contfrac::WrittenExpansionError& e) {
            EXPECT_EQ(e.message, row.message);
        }
    }
}

// Deep nesting stops at the second parenthesis, whatever follows.
TEST(WrittenExpansion, DeepNesting) {
    // With 60000 levels, a reader that called itself once per parenthesis could exhaust the stack.
    // The expected result is an ordinary exception.
    const std::string text = "1 " + std::string(60000, '(') + "2" + std::string(60000, ')');
    EXPECT_THROW(contfrac::parse_written_expansion(text), contfrac::WrittenExpansionError);
}

// The values were checked against gp: 200 periods' convergent beside the closed form, at 300
// digits.
TEST(WrittenExpansion, ExactValues) {
    // The four numbers stand for (p + b*sqrt(d))/q. A rational value has b = 0 and d = 1: "-7 2"
    // is -7 + 1/2 = -13/2.
    struct Row {
        const char* text;
        long p, b, d, q;
        const char* printed;
    };
    // Two rows worked by hand: "(2)" means x = 2 + 1/x, so x^2 - 2x - 1 = 0 and the positive root
    // is 1+sqrt(2). For "0 2 (1)", the period is (1+sqrt(5))/2, adding 2 to its reciprocal gives
    // (3+sqrt(5))/2, and the reciprocal of that is (3-sqrt(5))/2. The minus sign goes into b, and
    // q stays positive.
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
        // Comparing the fields one by one fixes the normal form as well as the value:
        // (2+2*sqrt(2))/2 equals 1+sqrt(2) but would fail here.
        EXPECT_EQ(x.p, row.p);
        EXPECT_EQ(x.b, row.b);
        EXPECT_EQ(x.d, row.d);
        EXPECT_EQ(x.q, row.q);
        EXPECT_EQ(contfrac::format_value(x), row.printed);
    }
}

// Each canonical shape, with the fewest signs.
TEST(WrittenExpansion, CanonicalText) {
    // These numbers go straight to format_value, so a failure here lies in the printing and not in
    // the parser or the evaluation.
    struct Row {
        long p, b, d, q;
        const char* printed;
    };
    // A zero p is left out beside a root, a coefficient of 1 or -1 shows only as its sign, and a q
    // of 1 prints no divisor. Parentheses appear only when both p and the root stand over a
    // divisor: compare "-3*sqrt(2)/5" with "(1+2*sqrt(3))/5".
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
    // Several texts are longer than they need be: "(7 7 7)" repeats a period of one term, and in
    // "0 1 (1)" the pre-period ends with the period's own term. The terms found again from the
    // value may therefore differ from those written, which is why values are compared and not
    // terms.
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
        EXPECT_EQ(contfrac::expansion_value({terms.preperiod, terms.period}), x);
    }
}

// The first count terms of a written expansion, as a line "2 1 2 1 1 4".
std::string first_terms(const WrittenExpansion& x, std::size_t count) {
    std::string out;
    // Terms arrive in order, pre-period first, and the empty test puts a space before each one
    // except the first.
    contfrac::for_each_written_term(
        x, count, [&](const Integer& a) { out += (out.empty() ? "" : " ") + a.get_str(); });
    return out;
}

// Rules as a user writes them: their terms, and the bracket form printed back, which reads the
// same.  A rule that begins the expansion gives a_0 of any sign; rational coefficients whose
// values are integers, spaces, side by side products and powers all read.
TEST(WrittenRule, FormsTermsAndPrintBack) {
    // The terms column holds the first ten terms, pre-period included. For "[2; (1, 2k, 1) for k
    // >= 1]" that is 2, then 1 2 1, 1 4 1 and 1 6 1 for k = 1, 2 and 3.
    struct Row {
        const char* text;
        const char* printed;
        const char* terms;
    };
    // Printing shows the expanded polynomial over one common denominator, so (k+1)^2 - 2*k*1
    // becomes k^2+1. Fractional coefficients are fine when the values are whole: k^3/6 - k/6 + 1
    // at k = 3 is 24/6 + 1 = 5. The sign ≥ is read too, but prints as >=.
    const Row rows[] = {
        {"[2; (1, 2k, 1) for k >= 1]", "[2; (1, 2k, 1) for k >= 1]", "2 1 2 1 1 4 1 1 6 1"},
        {"[0; (2k+1) for k >= 0]", "[0; (2k+1) for k >= 0]", "0 1 3 5 7 9 11 13 15 17"},
        {"[(2k+1) for k >= 0]", "[(2k+1) for k >= 0]", "1 3 5 7 9 11 13 15 17 19"},
        {"[(k^2 - 3) for k >= 1]", "[(k^2-3) for k >= 1]", "-2 1 6 13 22 33 46 61 78 97"},
        {"2 (1, 2 k, 1) for k >= 1", "[2; (1, 2k, 1) for k >= 1]", "2 1 2 1 1 4 1 1 6 1"},
        {"[1; 2, 3, (k^2+1) for k ≥ -2]", "[1; 2, 3, (k^2+1) for k >= -2]",
         "1 2 3 5 2 1 2 5 10 17"},
        {"[0; (k(k+1)/2, 3) for k >= 1]", "[0; ((k^2+k)/2, 3) for k >= 1]",
         "0 1 3 3 3 6 3 10 3 15"},
        {"[0; ((k+1)^2 - 2*k*1) for k >= +0]", "[0; (k^2+1) for k >= 0]",
         "0 1 2 5 10 17 26 37 50 65"},
        {"[0; (k^2-3k+3) for k >= 1]", "[0; (k^2-3k+3) for k >= 1]", "0 1 1 3 7 13 21 31 43 57"},
        {"[5; (10^3 k, 1) for k >= 1]", "[5; (1000k, 1) for k >= 1]",
         "5 1000 1 2000 1 3000 1 4000 1 5000"},
        {"[0; (k^3/6 - k/6 + 1) for k >= 0]", "[0; ((k^3-k+6)/6) for k >= 0]",
         "0 1 1 2 5 11 21 36 57 85"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const WrittenExpansion parsed = contfrac::parse_written_expansion(row.text);
        EXPECT_EQ(contfrac::print_written_expansion(parsed), row.printed);
        // Equality must rest on the polynomial and not on the text typed, since "k(k+1)/2" and its
        // printed form "(k^2+k)/2" have to compare equal.
        EXPECT_EQ(contfrac::parse_written_expansion(row.printed), parsed);
        EXPECT_EQ(first_terms(parsed, 10), row.terms);
    }
}

// Each fault of a rule, named with its column: a variable other than k, a term that is no
// polynomial, too high a degree, a term not an integer, or one that is not >= 1 at some k,
// found where it first fails however far that is.
TEST(WrittenRule, Faults) {
    // A null message marks a text that must be read without a fault.
    struct Row {
        const char* text;
        const char* message;
    };
    // Limits apply to the result as well as to what is typed: (k^4+1)^17 has degree 4*17 = 68, and
    // 3^65536 has an allowed exponent but needs over 100000 bits. In "[(k-5) for k >= 4]" the
    // value -1 at k = 4 is accepted because it is a_0, so the fault is the 0 at k = 5. The long
    // polynomial k^2-10000k+25000000 is (k-5000)^2, which first fails at k = 5000.
    const Row rows[] = {
        {"[2; (1, 2n, 1) for k >= 1]",
         "only the variable k may appear in a rule, found 'n' at column 10"},
        {"[2; (1, 2k, 1) for n >= 1]", "the rule's variable is k, found 'n' at column 20"},
        {"[2; (1, 2k, 1) for >= 1]", "the rule's variable expected at column 20, found '>'"},
        {"[2; (k) for k > 1]", "'>=' expected at column 15, found '>'"},
        {"[2; (k) for k >= x]", "the rule's first k must be an integer, found 'x' at column 18"},
        {"[2; (k) for k >= 1.5]",
         "the rule's first k must be an integer, found '1.5' at column 18"},
        {"[2; (1/k) for k >= 1]", "not a polynomial: a division by a polynomial in k at column 8"},
        {"[2; (k/(2-2)) for k >= 1]", "a division by zero at column 8"},
        {"[2; (2^k) for k >= 1]", "not a polynomial: k in an exponent at column 8"},
        {"[2; (k^(1/2)) for k >= 1]",
         "not a polynomial: the exponent 1/2 is no natural number at column 8"},
        {"[2; (k^65) for k >= 1]", "degree 65 past 64, the limit of a rule, at column 8"},
        {"[2; ((k^4+1)^17) for k >= 1]", "degree 68 past 64, the limit of a rule, at column 14"},
        {"[2; (k^33 k^32) for k >= 1]", "degree 65 past 64, the limit of a rule, at column 11"},
        {"[2; (k^100000) for k >= 1]",
         "exponent 100000 past 65536, the limit of a rule, at column 8"},
        {"[2; (2^65537) for k >= 1]",
         "exponent 65537 past 65536, the limit of a rule, at column 8"},
        {"[2; (3^65536) for k >= 1]",
         "a coefficient past 65536 bits, the limit of a rule, at column 8"},
        {"[2; (k/2) for k >= 1]",
         "a term must be an integer, found 1/2 for k = 1 in 'k/2' at column 6"},
        {"[2; (1, (k^2+1)/2) for k >= 2]",
         "a term must be an integer, found 5/2 for k = 2 in '(k^2+1)/2' at column 9"},
        {"[2; (1, 2k-2, 1) for k >= 1]",
         "a term after the first must be positive, found 0 for k = 1 in '2k-2' at column 9"},
        {"[2; (5 - k) for k >= 1]",
         "a term after the first must be positive, found 0 for k = 5 in '5 - k' at column 6"},
        {"[(k-5) for k >= 4]",
         "a term after the first must be positive, found 0 for k = 5 in 'k-5' at column 3"},
        {"[2; (0) for k >= 1]",
         "a term after the first must be positive, found 0 for k = 1 in '0' at column 6"},
        {"[2; (k^2-10000k+25000000) for k >= 1]",
         "a term after the first must be positive, found 0 for k = 5000 in "
         "'k^2-10000k+25000000' at column 6"},
        {"[2; (-k^3 + 10^6 k^2) for k >= 1]",
         "a term after the first must be positive, found 0 for k = 1000000 in "
         "'-k^3 + 10^6 k^2' at column 6"},
        {"[2; (1 2k 1) for k >= 1]", "',' or ')' expected at column 8, found '2'"},
        {"[2; (1, 2k, 1)]", "not an integer at column 9: '2k' (a rule ends with 'for k >= k0')"},
        {"[2; () for k >= 1]", "empty rule at column 5"},
        {"[2; (1,) for k >= 1]", "a term expected at column 8, found ')'"},
        {"[2; (1, k for k >= 1]",
         "not an integer at column 9: 'k' (a rule ends with 'for k >= k0')"},
        {"[2; (k) for k >= 1, 3]", "terms after the rule at column 21"},
        {"[2; (k) for k >= 1] 3", "unexpected '3' at column 21"},
        {"[2; (k) for k >= 1", "']' expected at column 19, found end of input"},
        {"[2; (1, 2k, 1) for k >= 1]", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            contfrac::parse_written_expansion(row.text);
            if (row.message != nullptr) ADD_FAILURE() << "parsed";
        } catch (const contfrac::WrittenExpansionError& e) {
            // For a row that must be read, any exception fails against the empty string. The
            // substitution also keeps a null pointer out of the string comparison.
            EXPECT_EQ(e.message, row.message == nullptr ? "" : row.message);
        }
    }
    // Another kind than regular has no rule.
    try {
        // The same text is read without a fault in the table's last row, so the kind alone causes
        // the refusal. Column 5 is where the rule's parenthesis opens.
        contfrac::parse_written_expansion("[2; (1, 2k, 1) for k >= 1]", contfrac::Kind::nearest);
        ADD_FAILURE() << "parsed";
    } catch (const contfrac::WrittenExpansionError& e) {
        EXPECT_EQ(e.message, "a rule writes a regular continued fraction, at column 5");
    }
}

// A term that stays >= 1 only just, or whose first failure lies far out, is told apart exactly:
// (k - m)^2 + 1 >= 1 everywhere, (k - m)^2 fails at k = m alone.
TEST(WrittenRule, PositiveOnlyJust) {
    // The last value rules out finding the failure by trying k one at a time. It is written as a
    // power because the string is pasted into the rule, whose grammar reads 10^30.
    for (const char* m : {"3", "5000", "10^30"}) {
        SCOPED_TRACE(m);
        const std::string square = "(k-" + std::string(m) + ")^2";
        EXPECT_NO_THROW(contfrac::parse_written_expansion("[0; (" + square + "+1) for k >= 1]"));
        try {
            contfrac::parse_written_expansion("[0; (" + square + ") for k >= 1]");
            ADD_FAILURE() << "parsed";
        } catch (const contfrac::WrittenExpansionError& e) {
            // The message gives k in plain decimal digits, so 10^30 has to be computed rather than
            // copied from the rule's text.
            Integer at;
            mpz_ui_pow_ui(at.get_mpz_t(), 10, 30);
            if (std::string(m) != "10^30") at = Integer(m);
            // The space after the number matters: without it, a search for k = 3 would also match
            // k = 30.
            EXPECT_NE(e.message.find("found 0 for k = " + at.get_str() + " "), std::string::npos)
                << e.message;
        }
    }
}

// The bracket form's terms and cf(b0, a, b)'s polynomials are one grammar under one set of
// limits: a text that one form reads the other reads alike, and one it refuses the other
// refuses with the same message, at the column where it stands in each.
TEST(WrittenRule, OneReaderWithCf) {
    // The term is a std::string because one row is built at run time. A null printed text means
    // that the printed form is not checked.
    struct Row {
        std::string term;
        const char* message; // without its column; nullptr: read
        const char* printed;
    };
    // (k+1)^64 - k^64 touches the degree limit without passing it, so it must be read. Squaring
    // 2^40000 k + 1 gives a leading coefficient of 2^80000, past the limit of 65536 bits, though
    // the factor itself is within it.
    const Row rows[] = {
        {"k(k+1)/2", nullptr, "(k^2+k)/2"},
        {"0.5k^2 + 1.5k + 1", nullptr, "(k^2+3k+2)/2"},
        {"(k+1)^64 - k^64", nullptr, nullptr},
        {"k^65", "degree 65 past 64, the limit of a rule,", nullptr},
        {"(k^8)^9", "degree 72 past 64, the limit of a rule,", nullptr},
        {"(2^40000 k + 1)^2", "a coefficient past 65536 bits, the limit of a rule,", nullptr},
        {"k^70000", "exponent 70000 past 65536, the limit of a rule,", nullptr},
        {"k/(1-1)", "a division by zero", nullptr},
        {"2^k", "not a polynomial: k in an exponent", nullptr},
        {"sqrt(k)", "not a polynomial: the function 'sqrt' in a rule", nullptr},
        {std::string(100, '(') + "k" + std::string(100, ')'), "a rule nested more than 100 levels",
         nullptr},
    };
    // Cuts at the last " at ", which drops the column but keeps the comma before it; that is why
    // some messages in the table end in a comma. A message without " at " is kept whole.
    const auto without_column = [](const std::string& m) { return m.substr(0, m.rfind(" at ")); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.term);
        // The term starts at column 6 here and at column 10 in the cf text, so the two messages
        // can agree only once their columns are removed.
        const std::string bracket = "[1; (" + row.term + ") for k >= 1]";
        const std::string cf = "cf(1, 1, " + row.term + ")";
        // "read" stays in place when nothing is thrown, so success and failure can be compared as
        // plain strings.
        std::string bracket_fault = "read", cf_fault = "read";
        try {
            const WrittenExpansion x = contfrac::parse_written_expansion(bracket);
            if (row.printed != nullptr) {
                EXPECT_EQ(contfrac::print_written_expansion(x),
                          "[1; (" + std::string(row.printed) + ") for k >= 1]");
            }
        } catch (const contfrac::WrittenExpansionError& e) {
            bracket_fault = without_column(e.message);
        }
        try {
            contfrac::parse_expression(cf);
        } catch (const contfrac::ExpressionError& e) {
            cf_fault = without_column(e.message);
        }
        EXPECT_EQ(bracket_fault, row.message == nullptr ? "read" : row.message);
        // Comparing with the other form, and not with the table again, shows directly whether the
        // two readers have drifted apart.
        EXPECT_EQ(cf_fault, bracket_fault);
    }
}

// Deep parentheses inside a rule's term stop at the limit, whatever follows.
TEST(WrittenRule, DeepNesting) {
    const std::string deep =
        "[0; (" + std::string(60000, '(') + "k" + std::string(60000, ')') + ") for k >= 1]";
    EXPECT_THROW(contfrac::parse_written_expansion(deep), contfrac::WrittenExpansionError);
    // One level under max_rule_depth must still be read, so the limit is held from both sides. The
    // parentheses change nothing: the term is k, giving 1 and 2 after the leading 0.
    const std::string allowed = "[0; (" + std::string(contfrac::max_rule_depth - 1, '(') + "k" +
                                std::string(contfrac::max_rule_depth - 1, ')') + ") for k >= 1]";
    EXPECT_EQ(first_terms(contfrac::parse_written_expansion(allowed), 3), "0 1 2");
}

// digits decimals of a rule's value against the value in Arb, through its decimal string:
// t <= |x| < t + 10^-digits for the printed t, the sign of x its own.
void expect_digits(const std::string& text, const contfrac::RealBall& x, std::size_t digits,
                   unsigned threads) {
    SCOPED_TRACE(text + " to " + std::to_string(digits) + " digits on " + std::to_string(threads) +
                 " threads");
    const std::string printed =
        contfrac::rule_digits(contfrac::parse_written_expansion(text), digits, threads);
    // The sign is taken off first because the digits are cut toward zero: the bounds below hold
    // for |x|, not for a negative x itself.
    const bool negative = printed.front() == '-';
    const std::string magnitude = negative ? printed.substr(1) : printed;
    // Counts the characters after the point, so trailing zeros must be printed. A failed ASSERT
    // leaves this function at once, and the numeric checks are then skipped.
    ASSERT_EQ(magnitude.size() - magnitude.find('.') - 1, digits);
    EXPECT_EQ(negative, arb_is_negative(x.value) != 0);
    // A decimal digit needs about 3.33 bits; four per digit plus 64 leaves room for rounding in
    // the steps below.
    const slong prec = static_cast<slong>(4 * digits + 64);
    contfrac::RealBall t, gap, unit;
    // arb_set_str returns 0 when the text was read as a number.
    ASSERT_EQ(arb_set_str(t.value, magnitude.c_str(), prec), 0);
    // The gap is |x| - t and the unit is 10^-digits. For e to one digit, t is 2.7 and the gap is
    // about 0.018, which is under 0.1.
    arb_abs(gap.value, x.value);
    arb_sub(gap.value, gap.value, t.value, prec);
    arb_set_ui(unit.value, 10);
    arb_pow_ui(unit.value, unit.value, digits, prec);
    arb_inv(unit.value, unit.value, prec);
    // Arb answers true only if the relation holds for the whole ball, so a reference value with
    // too little precision fails the test instead of slipping through.
    EXPECT_TRUE(arb_is_nonnegative(gap.value));
    EXPECT_TRUE(arb_lt(gap.value, unit.value));
}

// e and tanh(1) by their rules against Arb's e and tanh, to 10^4 digits, and the rules that
// begin an expansion (coth 1) or give a negative value (tanh 1 - 1); the same on threads.
TEST(WrittenRule, DigitsMatchArb) {
    // Ten thousand digits take about 33220 bits, so 40000 leaves a wide margin. Raising the
    // largest digit count below means raising this too.
    const slong prec = 40000;
    contfrac::RealBall e, tanh1, coth1, below;
    arb_const_e(e.value, prec);
    arb_set_ui(tanh1.value, 1);
    arb_tanh(tanh1.value, tanh1.value, prec);
    arb_inv(coth1.value, tanh1.value, prec);
    // tanh 1 is [0; 1, 3, 5, ...], and taking 1 away changes only the first term, to -1. The value
    // is about -0.238, so this case covers the negative sign.
    arb_sub_ui(below.value, tanh1.value, 1, prec);
    // Every digit count runs with one thread and with four, so an error in joining split work
    // would show against the same reference.
    for (const std::size_t digits : {std::size_t{1}, std::size_t{50}, std::size_t{10000}}) {
        for (const unsigned threads : {1U, 4U}) {
            expect_digits("[2; (1, 2k, 1) for k >= 1]", e, digits, threads);
            expect_digits("[0; (2k+1) for k >= 0]", tanh1, digits, threads);
            expect_digits("[(2k+1) for k >= 0]", coth1, digits, threads);
            expect_digits("[-1; 1, (2k+3) for k >= 0]", below, digits, threads);
        }
    }
    // A literal gives a check that does not pass through Arb, and this call also leaves the thread
    // count at its default.
    EXPECT_EQ(
        contfrac::rule_digits(contfrac::parse_written_expansion("[2; (1, 2k, 1) for k >= 1]"), 20),
        "2.71828182845904523536");
}

} // namespace
