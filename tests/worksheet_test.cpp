// contfrac worksheet as a teacher runs it: a seed gives one sheet, every kind of exercise at
// every difficulty, each answer against the engine, and its usage errors.

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expansions/best_approximation.hpp"
#include "engine/pell/pell.hpp"
#include "engine/pell/pell_equation.hpp"
#include "engine/pell/quadratic.hpp"
#include "engine/reals/expansion.hpp"
#include "engine/reals/expression.hpp"
#include "tests/command_cases.hpp"
#include "tests/process.hpp"

namespace {

using command_cases::expect_texts;
using command_cases::joined;
using command_cases::run;
using contfrac::Integer;
using process::Finished;

// The sheet of the default seed, 1: it holds the generator (SplitMix64, draws by rejection)
// to its documented outputs, whatever the library.
TEST(Worksheet, ASeedGivesOneSheet) {
    // Run without options, the command gives an easy sheet of five exercises, one of each kind.
    // The fourth answer is a close call worth keeping: sqrt(20) = 4.47214 lies 0.02769 from 40/9
    // and 0.02786 from the convergent 9/2, so an engine that looked at convergents alone would
    // answer 9/2.
    expect_texts({{{"worksheet"},
                   "Continued fractions: a worksheet (easy, seed 1)\n\n"
                   "1. Expand sqrt(30) as a continued fraction and give its period.\n"
                   "2. Find the smallest solution in positive integers of x^2 - 66 y^2 = 1.\n"
                   "3. Expand 262/75 as a continued fraction by Euclid's algorithm.\n"
                   "4. Find the fraction nearest sqrt(20) among those with denominator at most "
                   "10.\n"
                   "5. Find the smallest solution in positive integers of x^2 - 21 y^2 = 9.\n"
                   "\nAnswers\n\n"
                   "1. sqrt(30) = [5; (2, 10)], period 2\n"
                   "2. x = 65, y = 8\n"
                   "3. 262/75 = [3; 2, 37]\n"
                   "   262 = 3 * 75 + 37\n"
                   "   75 = 2 * 37 + 1\n"
                   "   37 = 37 * 1 + 0\n"
                   "4. 40/9, a semiconvergent\n"
                   "5. x = 165, y = 36\n"}});
    // The seed is 2^64 - 1, the largest accepted, so a seed read into a narrower or signed type
    // would show here. Both the LaTeX form and a sheet of more than five exercises must repeat
    // exactly.
    for (const char* form : {"--latex", "--count=12"}) {
        SCOPED_TRACE(form);
        const std::vector<std::string> args = {"worksheet", "--difficulty",         "medium",
                                               "--seed",    "18446744073709551615", form};
        const Finished first = run(args), again = run(args);
        std::vector<std::string> other = args;
        // Position 4 of the arguments is the value after --seed; it must move with them if an
        // option is added in front. The neighbouring seed has to give another sheet.
        other[4] = "18446744073709551614";
        EXPECT_EQ(first.status, 0);
        EXPECT_EQ(first.out, again.out);
        EXPECT_NE(first.out, run(other).out);
    }
}

// What the tests read back from the printed text. Exercise i has its question at questions[i] and
// its answer at answers[i]; working has an entry only for exercises whose answer is followed by
// working lines, so look before using at().
struct Sheet {
    std::vector<std::string> questions, answers;
    std::map<std::size_t, std::vector<std::string>> working; // by exercise, from 0
};

// Goes through the text once. The line "Answers" switches the numbered lines from questions to
// answers, which works because both lists use the same "1. ..." form. The printed numbers are
// dropped and position alone pairs a question with its answer. Titles and blank lines match
// nothing and are skipped.
Sheet read_sheet(const std::string& text) {
    Sheet sheet;
    std::istringstream in(text);
    std::string line;
    bool answers = false;
    const std::regex numbered(R"((\d+)\. (.*))");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line == "Answers") answers = true;
        // The whole line must match, so an indented working line such as "   262 = 3 * 75 + 37"
        // cannot pass for a numbered one. It falls to the branch below, which files it under the
        // latest answer; at least one answer must therefore have been read before it.
        if (std::regex_match(line, m, numbered))
            (answers ? sheet.answers : sheet.questions).push_back(m[2]);
        else if (answers && line.starts_with("   "))
            sheet.working[sheet.answers.size() - 1].push_back(line.substr(3));
    }
    return sheet;
}

// Takes every run of digits in order and ignores what stands between: "3; 2, 37" gives 3, 2, 37
// and "262 = 3 * 75 + 37" gives 262, 3, 75, 37. A minus counts as a sign only when it touches the
// digits.
std::vector<Integer> integers(const std::string& list) {
    std::vector<Integer> out;
    const std::regex number(R"(-?\d+)");
    for (std::sregex_iterator i(list.begin(), list.end(), number), end; i != end; ++i)
        out.emplace_back(i->str());
    return out;
}

// Both ends are included.
struct Range {
    long low, high;
};

// What each difficulty promises, as the help says it: T of sqrt(N), the digits of x of
// x^2 - N y^2 = 1, the terms of the fraction, the bound D, and the digits of x for = k.
struct LevelCase {
    const char* name;
    Range period, pell_digits, terms, bound, equation_digits;
};

// The size is cast to long because the bounds are signed, which avoids a comparison of mixed
// signs.
void expect_within(std::size_t v, Range r) {
    EXPECT_GE(static_cast<long>(v), r.low);
    EXPECT_LE(static_cast<long>(v), r.high);
}

// Three of each kind at each difficulty, each answer worked again by the engine.
TEST(Worksheet, AnswersEveryKindAtEveryDifficultyAsTheEngineDoes) {
    // The columns follow the order of LevelCase's fields. The easy sheet of seed 1 fits its row:
    // sqrt(30) has period 2, x = 65 has two digits, 262/75 has three terms, the bound is 10 and x
    // = 165 has three digits. The wording of the help and these figures have to change together.
    const std::vector<LevelCase> levels = {
        {"easy", {1, 4}, {1, 3}, {3, 4}, {5, 20}, {1, 3}},
        {"medium", {5, 8}, {4, 8}, {5, 7}, {50, 500}, {2, 6}},
        {"hard", {9, 20}, {9, 30}, {8, 12}, {1000, 100000}, {4, 30}},
    };
    // These patterns must match a whole question or answer, so any change of wording on the sheet
    // fails here. The equation pattern covers two kinds of exercise, which are told apart later by
    // the right-hand side k.
    const std::regex period_q(
        R"(Expand sqrt\((\d+)\) as a continued fraction and give its period\.)");
    const std::regex period_a(R"(sqrt\((\d+)\) = \[(\d+); \(([\d, ]+)\)\], period (\d+))");
    const std::regex equation_q(
        R"(Find the smallest solution in positive integers of x\^2 - (\d+) y\^2 = (-?\d+)\.)");
    const std::regex solution_a(R"(x = (\d+), y = (\d+))");
    const std::regex fraction_q(
        R"(Expand (\d+)/(\d+) as a continued fraction by Euclid's algorithm\.)");
    const std::regex fraction_a(R"((\d+)/(\d+) = \[(.*)\])");
    const std::regex approx_q(
        R"(Find the fraction nearest sqrt\((\d+)\) among those with denominator at most (\d+)\.)");
    const std::regex approx_a(R"((\d+)/(\d+), a (convergent|semiconvergent))");
    for (const LevelCase& level : levels) {
        // Fifteen exercises over five kinds taken in turn give three of each. The fixed seed makes
        // a failure repeatable.
        const std::vector<std::string> args = {"worksheet", "--difficulty", level.name, "--count",
                                               "15",        "--seed",       "2024"};
        SCOPED_TRACE(joined(args));
        const Finished f = run(args);
        ASSERT_EQ(f.status, 0) << f.err;
        const Sheet sheet = read_sheet(f.out);
        // These sizes are asserted, not just expected, because the loop below indexes both lists
        // up to 14.
        ASSERT_EQ(sheet.questions.size(), 15U) << f.out;
        ASSERT_EQ(sheet.answers.size(), 15U) << f.out;
        std::map<std::string, int> kinds;
        for (std::size_t i = 0; i < 15; ++i) {
            const std::string& q = sheet.questions[i];
            const std::string& a = sheet.answers[i];
            SCOPED_TRACE(q);
            SCOPED_TRACE(a);
            std::smatch mq, ma;
            if (std::regex_match(q, mq, period_q)) {
                ++kinds["period"];
                ASSERT_TRUE(std::regex_match(a, ma, period_a));
                const Integer n(mq[1].str());
                EXPECT_EQ(ma[1].str(), mq[1].str());
                std::vector<Integer> terms;
                // The callback gathers the repeating terms while the returned value carries the
                // integer part and the length. For 30 that is root 5, terms 2 and 10, period 2, to
                // be compared with "[5; (2, 10)], period 2".
                const contfrac::QuadraticPeriod p = contfrac::for_each_period_term(
                    n, [&](const auto& t) { terms.emplace_back(t); });
                EXPECT_EQ(Integer(ma[2].str()), p.root);
                EXPECT_EQ(integers(ma[3].str()), terms);
                EXPECT_EQ(ma[4].str(), std::to_string(p.period));
                expect_within(p.period, level.period);
            } else if (std::regex_match(q, mq, equation_q)) {
                ASSERT_TRUE(std::regex_match(a, ma, solution_a));
                const Integer n(mq[1].str()), k(mq[2].str()), x(ma[1].str()), y(ma[2].str());
                // Putting x and y into the equation shows only that they solve it, not that they
                // are the smallest, which is why the engine is asked again in both branches. For
                // 66 it is 65^2 - 66 * 8^2 = 4225 - 4224 = 1.
                EXPECT_EQ(x * x - n * y * y, k);
                if (k == 1) {
                    ++kinds["pell"];
                    // The question has +1 on the right, so the answer is compared with the plus
                    // solution.
                    const contfrac::PellAnswer p = contfrac::solve_pell_reference(n);
                    EXPECT_EQ(x, p.plus.x);
                    EXPECT_EQ(y, p.plus.y);
                    expect_within(x.get_str().size(), level.pell_digits);
                } else {
                    ++kinds["equation"];
                    const contfrac::PellEquationAnswer e = contfrac::solve_pell_equation(n, k);
                    // Each call of the callback overwrites smallest, so it holds the least
                    // solution only as long as the callback is handed that one and no later ones.
                    contfrac::PellSolution smallest;
                    contfrac::for_each_positive_solution(
                        e, n, 1, [&](const contfrac::PellSolution& s) { smallest = s; });
                    EXPECT_EQ(x, smallest.x);
                    EXPECT_EQ(y, smallest.y);
                    expect_within(x.get_str().size(), level.equation_digits);
                }
            } else if (std::regex_match(q, mq, fraction_q)) {
                ++kinds["fraction"];
                ASSERT_TRUE(std::regex_match(a, ma, fraction_a));
                const Integer num(mq[1].str()), den(mq[2].str());
                const std::vector<Integer> terms = integers(ma[3].str());
                // The terms are worked out from the fraction in the question, so a sheet whose
                // answer belongs to another fraction is caught.
                EXPECT_EQ(terms, contfrac::rational_terms(num, den));
                expect_within(terms.size(), level.terms);
                // Each working line holds, and they run from num and den down to 1 and 0.
                const std::vector<std::string>& lines = sheet.working.at(i);
                // Euclid's algorithm makes one division for each term, so there are as many lines
                // as terms.
                ASSERT_EQ(lines.size(), terms.size());
                // A line reads dividend = term * divisor + remainder, and the next one must start
                // from the old divisor and remainder. For 262/75 the pair goes from (262, 75) to
                // (75, 37), (37, 1) and then (1, 0). Each line is thus checked both as arithmetic
                // and as the continuation of the one before.
                Integer dividend = num, divisor = den;
                for (std::size_t j = 0; j < lines.size(); ++j) {
                    const std::vector<Integer> v = integers(lines[j]);
                    ASSERT_EQ(v.size(), 4U) << lines[j];
                    EXPECT_EQ(v[0], dividend);
                    EXPECT_EQ(v[1], terms[j]);
                    EXPECT_EQ(v[2], divisor);
                    EXPECT_EQ(v[0], v[1] * v[2] + v[3]);
                    dividend = v[2];
                    divisor = v[3];
                }
                // The last divisor is the greatest common divisor. Ending at 1 shows that the
                // fraction was set in lowest terms, and the remainder 0 that the division was
                // carried to its end.
                EXPECT_EQ(dividend, 1);
                EXPECT_EQ(divisor, 0);
            } else if (std::regex_match(q, mq, approx_q)) {
                ++kinds["approx"];
                ASSERT_TRUE(std::regex_match(a, ma, approx_a));
                const Integer d(mq[2].str());
                // The engine gets the square root as an expression, the way a user would write it,
                // and the bound from the question. Numerator, denominator and the word used for
                // the kind must all agree with its answer.
                const contfrac::Approximation best = contfrac::best_approximation(
                    contfrac::expression_number(
                        contfrac::parse_expression("sqrt(" + mq[1].str() + ")")),
                    d);
                EXPECT_EQ(Integer(ma[1].str()), best.value.num);
                EXPECT_EQ(Integer(ma[2].str()), best.value.den);
                // The pattern admits just two words, so comparing the two conditions settles both:
                // "semiconvergent" is right exactly when the engine's kind is not convergent.
                EXPECT_EQ(ma[3].str() == "convergent",
                          best.kind == contfrac::ApproximationKind::convergent);
                EXPECT_LE(best.value.den, d);
                expect_within(d.get_ui(), level.bound);
            } else {
                ADD_FAILURE() << "an exercise of no kind";
            }
        }
        // Comparing the whole map catches a kind that is missing as well as one that comes too
        // often.
        EXPECT_EQ(
            kinds,
            (std::map<std::string, int>{
                {"approx", 3}, {"equation", 3}, {"fraction", 3}, {"pell", 3}, {"period", 3}}));
        // No exercise twice on a sheet.
        EXPECT_EQ(std::set<std::string>(sheet.questions.begin(), sheet.questions.end()).size(),
                  15U);
    }
    // The kinds chosen, in turn.
    const Sheet two =
        read_sheet(run({"worksheet", "--exercises", "fraction,period", "--count", "3"}).out);
    ASSERT_EQ(two.questions.size(), 3U);
    // With two kinds and three exercises the list starts again from its first kind: fraction,
    // period, fraction. "Euclid" occurs in the wording of the fraction question only, and "period"
    // in that of the period question only.
    EXPECT_TRUE(two.questions[0].find("Euclid") != std::string::npos);
    EXPECT_TRUE(two.questions[1].find("period") != std::string::npos);
    EXPECT_TRUE(two.questions[2].find("Euclid") != std::string::npos);
}

// --json, which the page reads: one object holding the text's own questions, answers and
// working, exercise by exercise and of the kinds asked for in turn.
TEST(Worksheet, JsonHoldsTheSheetOfTheText) {
    for (const char* difficulty : {"easy", "hard"}) {
        SCOPED_TRACE(difficulty);
        // Seven is more than the five kinds, so the sixth and seventh exercises are period and
        // pell again and the turn is seen to wrap round.
        const std::vector<std::string> args = {"worksheet", "--difficulty", difficulty, "--count",
                                               "7",         "--seed",       "42"};
        std::vector<std::string> json_args = args;
        json_args.emplace_back("--json");
        const Finished text = run(args), json = run(json_args);
        ASSERT_EQ(json.status, 0);
        EXPECT_TRUE(json.out.starts_with(std::string("{\"difficulty\":\"") + difficulty +
                                         "\",\"seed\":42,\"exercises\":[{"));
        EXPECT_TRUE(json.out.ends_with("}]}\n"));
        // The object stands on a single line: the first line break found must be the very last
        // character.
        EXPECT_EQ(json.out.find('\n'), json.out.size() - 1);
        const Sheet sheet = read_sheet(text.out);
        ASSERT_EQ(sheet.questions.size(), 7U);
        const char* kinds[] = {"period", "pell", "fraction", "approx", "equation"};
        // The search for each exercise starts after the end of the one before, so the objects must
        // come in the sheet's order. After a miss the place is kept, and the exercises that follow
        // are still looked for.
        std::size_t at = 0;
        for (std::size_t i = 0; i < sheet.questions.size(); ++i) {
            // Builds the inside of the JSON array: two lines become "a","b" with a comma between
            // them, and an exercise without working leaves it empty, giving [].
            std::string working;
            for (const std::string& line :
                 sheet.working.count(i) ? sheet.working.at(i) : std::vector<std::string>{})
                working += (working.empty() ? "\"" : ",\"") + line + "\"";
            // The expected piece is put together without escaping, which holds as long as the
            // sheet's text contains no double quote or backslash. It stops at the key
            // question_latex, so the LaTeX itself is not compared here.
            const std::string item = std::string("{\"kind\":\"") + kinds[i % 5] +
                                     "\",\"question\":\"" + sheet.questions[i] +
                                     "\",\"answer\":\"" + sheet.answers[i] + "\",\"working\":[" +
                                     working + "],\"question_latex\":";
            const std::size_t found = json.out.find(item, at);
            EXPECT_NE(found, std::string::npos) << item;
            if (found != std::string::npos) at = found + item.size();
        }
    }
}

TEST(Worksheet, RejectsMalformedArgumentsBeforeAnyOutput) {
    // Each message quotes the argument as it was typed. In "period,sums" one unknown name refuses
    // the whole list, though period is valid. 101 and 2^64 are each the first value past their
    // limit, and --latex with --json is refused because the two ask for different forms of output.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"worksheet", "--exercises", "period,sums"},
         "--exercises takes period, pell, fraction, approx and equation, separated by commas: "
         "'period,sums'"},
        {{"worksheet", "--exercises", ""},
         "--exercises takes period, pell, fraction, approx and equation, separated by commas: ''"},
        {{"worksheet", "--difficulty", "tricky"},
         "--difficulty must be one of easy, medium, hard: 'tricky'"},
        {{"worksheet", "--count", "101"}, "--count must be at most 100: '101'"},
        {{"worksheet", "--seed", "18446744073709551616"},
         "--seed must be below 2^64: '18446744073709551616'"},
        {{"worksheet", "--latex", "--json"}, "--latex and --json: give one of them"},
        {{"worksheet", "--kind", "nearest"},
         "worksheet has no kinds of continued fraction: --kind is for sqrt, rational, real, root, "
         "convergents and value"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(joined(args));
        const Finished f = run(args);
        // A usage error ends with status 2 and leaves standard output empty, so a script that
        // redirects the sheet to a file does not get half of one. The message goes to the error
        // stream with the program's name in front and the hint about --help after it.
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.err, "contfrac: " + message + "\nTry 'contfrac --help'.\n");
    }
    // Zero exercises is a usage error as well, not an empty sheet.
    EXPECT_EQ(run({"worksheet", "--count", "0"}).status, 2);
}

} // namespace
