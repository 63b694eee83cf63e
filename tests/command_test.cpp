// The contfrac command as a user runs it: its text for the suite's constants and for other
// numbers, its JSON, its usage errors and write errors, and its streaming.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command/output.hpp"
#include "command/progress.hpp"
#include "tests/command_cases.hpp"
#include "tests/process.hpp"

namespace {

// Returns the whole text of the file for one program, found by base name with neither directory
// nor extension. CONTFRAC_GOLDEN_DIR is a macro that must expand to a path. The text comes back as
// read, so a caller adds whatever the command prints beyond it, as the rational row below does
// with a last newline.
std::string golden(const std::string& program) {
    return process::read_file(std::string(CONTFRAC_GOLDEN_DIR) + "/" + program + ".txt");
}

using process::Child;
using process::Finished;
using process::Input;
using process::Output;

using command_cases::expect_texts;
using command_cases::joined;
using command_cases::run;
using command_cases::start;
using command_cases::TextCase;

// Rows for sqrt and pell come with and without --jobs against one golden text, so the number of
// threads may change neither the bytes nor their order. The option stands before the range in one
// row and after it in the other, so both positions must parse alike.
TEST(Command, PrintsTheSuitesBytesForItsConstants) {
    expect_texts({
        {{"sqrt", "2..25"}, golden("sqrt_periods")},
        {{"sqrt", "--jobs", "3", "2..25"}, golden("sqrt_periods")},
        {{"pell", "2..99"}, golden("pell_table")},
        {{"pell", "2..99", "--jobs", "4"}, golden("pell_table")},
        {{"pell", "8", "--solutions", "3"}, golden("pell_three")},
        {{"triangular", "10"}, golden("square_triangular")},
        {{"rational", "156/728"}, golden("rational_cf") + "\n"},
        {{"real", "pi", "--terms", "10"}, golden("pi_cf")},
    });
}

// Covers the edges of each layout: squares, which have no period; signs; numbers past 64 bits;
// decimals and exponents. For instance 10^26 - 1 lies just under the square of 10^13, so its root
// is 9999999999999 and its period, 1 then 19999999999998, ends in twice that root.
TEST(Command, ExpandsOtherNumbersInTheSameLayouts) {
    // The two roundings of a quotient give different terms. By default it goes down: -7/3 = -3 +
    // 2/3, then 3/2 = 1 + 1/2, hence -3 1 2. With --truncate it goes toward zero: -156/728 = -3/14
    // gives 0, -14/3 gives -4, -3/2 gives -1 and -2 ends it. With --regulator and a unit of norm
    // -1, R belongs to that unit and the solution is its square: for 2, exp(2 * 0.8813...) =
    // 5.828... = 3 + 2 rac 2.
    expect_texts({
        {{"sqrt", "0", "1", "4..5"},
         "rac  0 : 0\nrac  1 : 1\nrac  4 : 2\nrac  5 : 2, ( 4 )  T=1\n"},
        {{"sqrt", "99999999999999999999999999"},
         "rac 99999999999999999999999999 : 9999999999999, ( 1 19999999999998 )  T=2\n"},
        {{"pell", "2", "3", "4", "--negative"},
         "  rac  2 :    3   2   1   1\n  rac  3 :    2   1   pas de solution positive\n"
         "  rac  4 :  pas de solution positive\n"},
        {{"pell", "991"},
         "  rac 991 :    379516400906811930638014896080   12055735790331359447442538767\n"},
        {{"pell", "--solutions", "2", "2", "--negative"},
         "rac  2 :   T=1\n\nLes deux premi\xC3\xA8res solutions de x^2 - 2 * y^2 = 1\n3   2\n"
         "17   12\n\nLes deux premi\xC3\xA8res solutions de x^2 - 2 * y^2 = -1\n1   1\n7   5\n"},
        {{"pell", "9", "--solutions", "1"}, "rac  9 : pas de solution\n"},
        {{"rational", "355/113", "-7/3", "--only-terms"}, "3 7 16 \n-3 1 2 \n"},
        {{"rational", "--truncate", "-156/728", "--only-terms"}, "0 -4 -1 -2 \n"},
        {{"rational", "-7/3"},
         "*** a= -7 , b= 3 ***\n\nA0= -3 / 1\nA1= -2 / 1\nA2= -7 / 3\n\n-7 / 3 = -3 1 2 \n"},
        {{"real", "3.14159", "--only-terms"}, "3 7 15 1 25 1 7 4 \n"},
        {{"real", "-2.5"}, "-3 2 \n\n\n-3/1\n\n-5/2\n\n"},
        {{"real", "1e-3", "--only-terms"}, "0 1000 \n"},
        {{"real", "-.5", "--only-terms"}, "-1 2 \n"},
        {{"convergents", "--", "-1", "2"}, "A0= -1 / 1\nA1= -1 / 2\n"},
        {{"real", "0.1", "--only-terms"}, "0 10 \n"},
        {{"real", "--only-terms", "e", "--terms", "12"}, "2 1 2 1 1 4 1 1 6 1 1 8 \n"},
        {{"real", "phi", "--only-terms"}, "1 1 1 1 1 1 1 1 1 1 \n"},
        // gp: contfrac(-Pi), contfrac(-exp(1)), contfrac(-(1 + sqrt(5)) / 2).
        {{"real", "-pi", "--only-terms"}, "-4 1 6 15 1 292 1 1 1 2 \n"},
        {{"real", "-e", "--only-terms", "--terms", "8"}, "-3 3 1 1 4 1 1 6 \n"},
        {{"real", "-phi", "--only-terms", "--terms", "3"}, "-2 2 1 \n"},
        {{"real", "-pi", "--terms", "2"}, "-4 1 \n\n\n-4/1\n\n-3/1\n\n"},
        // gp: quadregulator(4 * N) to 18 digits, #Str of the parts of quadunit(4 * N), squared
        // when of norm -1.
        {{"pell", "2..4", "61", "--regulator"},
         "  rac  2 :   T=1   x: 1 chiffre   y: 1 chiffre   R=0.881373587019543025"
         "   (norme -1 : x + y rac N = exp(2R))\n"
         "  rac  3 :   T=2   x: 1 chiffre   y: 1 chiffre   R=1.31695789692481671\n"
         "  rac  4 :  pas de solution positive\n"
         "  rac 61 :   T=11   x: 10 chiffres   y: 9 chiffres   R=10.9926553826593126"
         "   (norme -1 : x + y rac N = exp(2R))\n"},
        {{"convergents", "-1", "2", "3"}, "A0= -1 / 1\nA1= -1 / 2\nA2= -4 / 7\n"},
        // Negative terms: each denominator positive, the sign on the numerator.
        {{"convergents", "--", "-1", "-2"}, "A0= -1 / 1\nA1= -3 / 2\n"},
        {{"rational", "--truncate", "-156/728"},
         "*** a= -156 , b= 728 ***\n\nA0= 0 / 1\nA1= -1 / 4\nA2= -1 / 5\nA3= -3 / 14\n\n"
         "-156 / 728 = 0 -4 -1 -2 \n"},
        {{"triangular", "1"}, " n = 1   c = 1\n"},
    });
}

// An integer is a bare number while a double holds it exactly and a string beyond that:
// 46257585588439 stays bare, while 9007199254740993, which is 2^53 + 1, is quoted. The choice is
// made per value, so one convergent can pair a string with a bare 1. The regulator is a string
// too, which keeps its 18 digits whatever the reader's number type.
TEST(Command, WritesJsonLinesWithBigIntegersAsStrings) {
    // For a square the keys stay but their values empty out: sqrt gives no terms and period 0, and
    // pell --regulator gives null for both digits and regulator, with no unit_norm key at all. For
    // a number that is not a square, terms holds the root and then one period, so 3 gives [1,2]
    // with period 2.
    expect_texts({
        {{"sqrt", "--json", "3..4"},
         "{\"n\":3,\"root\":1,\"terms\":[1,2],\"period\":2}\n"
         "{\"n\":4,\"root\":2,\"terms\":[],\"period\":0}\n"},
        {{"pell", "991", "--json"},
         "{\"n\":991,\"root\":31,\"period\":60,\"solutions\":[{\"x\":"
         "\"379516400906811930638014896080\",\"y\":\"12055735790331359447442538767\"}]}\n"},
        {{"pell", "5", "--json", "--negative"},
         "{\"n\":5,\"root\":2,\"period\":1,\"solutions\":[{\"x\":9,\"y\":4}],"
         "\"negative\":[{\"x\":2,\"y\":1}]}\n"},
        {{"rational", "-7/3", "--json"},
         "{\"input\":\"-7/3\",\"num\":-7,\"den\":3,\"terms\":[-3,1,2],"
         "\"convergents\":[[-3,1],[-2,1],[-7,3]]}\n"},
        {{"real", "pi", "--terms", "2", "--json"},
         "{\"input\":\"pi\",\"terms\":[3,7],\"convergents\":[[3,1],[22,7]]}\n"},
        {{"triangular", "2", "--json"}, "{\"n\":1,\"c\":1}\n{\"n\":8,\"c\":6}\n"},
        // gp: quadregulator(4 * 46257585588439) to 18 digits.
        {{"pell", "46257585588439", "--regulator", "--json"},
         "{\"n\":46257585588439,\"root\":6801292,\"period\":25679652,"
         "\"digits\":{\"x\":13228491,\"y\":13228485},\"regulator\":\"30459726.6874839799\","
         "\"unit_norm\":1}\n"},
        {{"pell", "4", "991", "--regulator", "--json"},
         "{\"n\":4,\"root\":2,\"period\":0,\"digits\":null,\"regulator\":null}\n"
         "{\"n\":991,\"root\":31,\"period\":60,\"digits\":{\"x\":30,\"y\":29},"
         "\"regulator\":\"68.8018425044467789\",\"unit_norm\":1}\n"},
        {{"convergents", "--json", "--", "-1", "-2"},
         "{\"terms\":[-1,-2],\"convergents\":[[-1,1],[-3,2]]}\n"},
        {{"convergents", "9007199254740993", "--json"},
         "{\"terms\":[\"9007199254740993\"],\"convergents\":[[\"9007199254740993\",1]]}\n"},
    });
}

// Each row is a command line and the one complaint it must draw. Some differ only in how the same
// mistake is written, such as --jobs with no value, with an empty one, or followed by another
// option, because these reach different messages.
TEST(Command, RejectsMalformedArgumentsBeforeAnyOutput) {
    const struct {
        std::vector<std::string> args;
        // Only the middle of the text: the program's name before it and the hint after it are
        // added where it is compared, so that a row can't vary them.
        std::string message;
    } cases[] = {
        {{}, "a subcommand is required"},
        {{"roots", "2"}, "unknown subcommand: 'roots'"},
        {{"sqrt"},
         "missing operand N (N >= 0 or ranges A..B; - or @FILE reads them from standard input or "
         "FILE)"},
        {{"sqrt", "2", "--frobnicate"}, "unknown option: '--frobnicate'"},
        {{"--frobnicate"}, "unknown option: '--frobnicate'"},
        {{"real", "pi", "--terms"}, "option --terms needs a value K"},
        {{"sqrt", "2", "--jobs", "2", "--jobs", "3"}, "option --jobs given more than once"},
        {{"sqrt", "2", "--jobs"}, "option --jobs needs a value N"},
        {{"sqrt", "2", "--jobs", "--json"}, "option --jobs needs a value N"},
        {{"pell", "2", "--negative=maybe"}, "option --negative takes no value: '--negative=maybe'"},
        {{"pell", "2", "--negative=no"}, "option --negative takes no value: '--negative=no'"},
        {{"sqrt", "2", "--json=false"}, "option --json takes no value: '--json=false'"},
        {{"sqrt", "[2,3]"}, "not a number: '[2,3]'"},
        {{"real", "--", "0.5", "--json"}, "unexpected argument: '--json'"},
        {{"sqrt", "2", "--", "--jobs"}, "a sign where none belongs: '--jobs'"},
        {{"sqrt", "2", "--", "--", "3"}, "unexpected argument: '--'"},
        {{"sqrt", "2", "--jobs", ""}, "empty argument: ''"},
        {{"sqrt", "2", "--jobs="}, "empty argument: ''"},
        {{"real", "1e999999999"},
         "'1e999999999': exponent 999999999 out of range (at most 10^8 either way) at column 1"},
        {{"real", "2.5E-100000001"},
         "'2.5E-100000001': exponent -100000001 out of range (at most 10^8 either way) at "
         "column 1"},
        {{"real", "1e"},
         "'1e': '*' expected at column 2 before the constant e: 2e3 is the number 2000, 2*e a "
         "product"},
        {{"real", "√2+∑"}, "'√2+∑': unexpected character '∑' (U+2211) at column 4"},
        {{"real", "1+\xe2\x88"}, "'1+\\xe2\\x88': malformed UTF-8 at column 3: byte '\\xe2'"},
        {{"root", "2x^2-3x-"},
         "a number, a name or '(' expected at column 9, found end of input: "
         "'2x^2-3x-'"},
        {{"convergents", "[1;2,3]"},
         "give the terms one by one, as in 'convergents 1 2 3': '[1;2,3]'"},
        {{"pell", "2", "--regulator", "--solutions", "2"},
         "--regulator and --solutions cannot be used together"},
        {{"pell", "2", "--negative", "--regulator"},
         "--regulator and --negative cannot be used together"},
        {{"sqrt", "abc"}, "not a number: 'abc'"},
        {{"sqrt", "2", "12x"}, "trailing characters after the number: '12x'"},
        {{"sqrt", ""}, "empty argument: ''"},
        {{"sqrt", "-5"}, "a sign where none belongs: '-5'"},
        {{"sqrt", "+5"}, "a sign where none belongs: '+5'"},
        {{"pell", "9..2"}, "range whose start is above its end: '9..2'"},
        {{"pell", "2.."}, "range without an end: '2..'"},
        {{"pell", "..9"}, "range without a start: '..9'"},
        {{"pell", "2", "--solutions", "0"}, "--solutions must be at least 1: '0'"},
        {{"pell", "2", "--jobs", "0"}, "--jobs must be at least 1: '0'"},
        {{"real", "pi", "--jobs", "0"}, "--jobs must be at least 1: '0'"},
        {{"root", "x^2-2", "--jobs", "-1"}, "a sign where none belongs: '-1'"},
        {{"approx", "pi", "--jobs", "2x"}, "trailing characters after the number: '2x'"},
        {{"triangular", "0"}, "J must be at least 1: '0'"},
        {{"triangular", "99999999999999999999999"}, "J is too large: '99999999999999999999999'"},
        {{"triangular", "2", "3"}, "unexpected argument: '3'"},
        {{"rational", "3/0"}, "zero denominator: '3/0'"},
        {{"rational", "3/-4"}, "a sign where none belongs: '3/-4'"},
        {{"rational", "1/2/3"}, "trailing characters after the number: '1/2/3'"},
        {{"rational", "/3"}, "fraction without a numerator: '/3'"},
        {{"real", "1.2.3"}, "'1.2.3': an operator or the end expected at column 4, found '.3'"},
        {{"real", "tau"}, "'tau': unknown name 'tau' at column 1"},
        {{"real", "pi", "--terms", "0"}, "--terms must be at least 1: '0'"},
        {{"convergents", "1", "x"}, "not a number: 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Finished f = run(c.args);
        EXPECT_EQ(f.status, 2);
        // Arguments are all checked before the first answer is written. In 'sqrt 2 12x' the 2 is
        // valid, yet its line must not appear, or a script would receive part of a result along
        // with the failure.
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.err, "contfrac: " + c.message + "\nTry 'contfrac --help'.\n");
    }
    // A long argument is cut between characters, so that the message stays UTF-8.
    std::string radicals;
    // Each radical sign is three bytes in UTF-8, so this builds 120 bytes but only 40 characters,
    // which tells a count of bytes from a count of characters.
    for (int i = 0; i < 40; ++i)
        radicals += "√";
    // The quoted part keeps '1+' and 19 radicals, 2 + 57 = 59 bytes, and then the dots. The column
    // still refers to the whole argument and counts characters: 2 + 40 come before the sum sign,
    // so it is 43, where a count of bytes would say 123.
    EXPECT_EQ(run({"real", "1+" + radicals + "∑"}).err,
              "contfrac: '1+" + radicals.substr(0, std::size_t{19} * 3) +
                  "...': unexpected character '∑' (U+2211) at column 43\nTry 'contfrac --help'.\n");
}

// Whatever CLI11 would make of a line, the message is ours: one line, then the hint.
TEST(Command, NeverSpeaksInCLI11Words) {
    const std::vector<std::vector<std::string>> lines = {
        {"sqrt", "2", "--jobs", "2", "--jobs", "3"}, // ArgumentMismatch
        {"sqrt", "2", "--jobs"},                     // ArgumentMismatch
        {"pell", "2", "--negative=maybe"},           // ConversionError
        {"sqrt", "2", "--json=1"},
        {"sqrt"},           // RequiredError
        {"real", "1", "2"}, // ExtrasError
        {"real", "pi", "pi", "--terms"},
        {"sqrt", "--jobs=2", "--jobs=3", "2"},
        {"real", "[1,,2]"}, // the bracket form, one operand, refused in our words
        {"convergents", "[1,2]", "3"},
        {"sqrt", "-j", "2"},
        {"sqrt", "---"},
        {"sqrt", "2", "--=3"},
        {"--jobs", "2", "sqrt", "2"},
        {"-x"},
        {"pell", "2", "--solutions", "--solutions"},
        {"pell", "--", "--", "2"},
        {"triangular"},
        {"rational"},
    };
    // Fragments of the library's own wording, looked for as plain substrings with case respected.
    // The command's message for an empty line, 'a subcommand is required', holds one of them, so
    // that line can't be added to the list above without failing here.
    const std::vector<std::string> phrases = {
        "At Most",        "At Least", "Could not convert", "received",          "required",
        "is not allowed", "Too many", "Expected",          "were not expected", "excludes",
        "requires",       "Error",    "positional"};
    for (const std::vector<std::string>& args : lines) {
        SCOPED_TRACE(joined(args));
        const Finished f = run(args);
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(f.out, "");
        EXPECT_TRUE(f.err.starts_with("contfrac: "));
        EXPECT_TRUE(f.err.ends_with("\nTry 'contfrac --help'.\n"));
        // The hint checked above brings both of these newlines, the one before it and the one that
        // ends it. A third would mean that the message itself had spread over several lines.
        EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 2);
        for (const std::string& phrase : phrases)
            EXPECT_EQ(f.err.find(phrase), std::string::npos) << phrase;
    }
}

TEST(Command, HelpAndVersionGoToStandardOutput) {
    // The option also wins after a subcommand, even with a valid operand that would otherwise be
    // answered.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"sqrt", "--version"}, {"pell", "2", "--version"}}) {
        SCOPED_TRACE(joined(args));
        const Finished version = run(args);
        EXPECT_EQ(version.status, 0);
        // Only the first line is compared, so more may follow it. CONTFRAC_VERSION must expand to
        // a string literal, since it is joined to the name by placing the two side by side.
        EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "contfrac " CONTFRAC_VERSION);
    }
    // --jobs has no value here, which is a usage error when another option such as --json follows
    // it. A request for help must take precedence over that error and give the help of the
    // subcommand, hence the search for an option of pell.
    const Finished sub_help = run({"pell", "2", "--jobs", "--help"});
    EXPECT_EQ(sub_help.status, 0);
    EXPECT_NE(sub_help.out.find("--regulator"), std::string::npos);
    const Finished help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("pell"), std::string::npos);
}

TEST(Command, ReportsAFailedWrite) {
    // A short answer, a long one from several threads and the help text must fail alike: status 1,
    // where a usage error gives 2, and a single line on standard error however many threads were
    // at work.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"sqrt", "2..25"}, {"pell", "2..5000", "--jobs", "3"}, {"--help"}}) {
        SCOPED_TRACE(joined(args));
        const Finished f = run(args, Output::full_device);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, "contfrac: write error: No space left on device\n");
    }
}

// A period of millions of terms shows its progress on standard error when that is a
// terminal, and nothing when it is not.
TEST(Command, ShowsProgressOnATerminalOnly) {
    // The period has 4880654 terms, well past the 1048576 at which the progress line sought below
    // appears. A number with a shorter period could finish without showing it. The vector starts
    // with the program because process::start takes the whole command line.
    const std::vector<std::string> long_period{CONTFRAC_COMMAND, "sqrt", "10000000001011"};
    // The test holds the controlling end of a pseudo-terminal and gives the other end to the
    // command as its standard error. O_NOCTTY keeps either end from becoming the controlling
    // terminal of the test process. grantpt and unlockpt must succeed before the other end can be
    // opened.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(side, 0);
    process::Child child = process::start(long_period, Input::end_of_file, Output::pipe, side);
    // This copy must go before the terminal is read: the read ends only when no descriptor for
    // that side is left, so keeping it open would leave the test waiting forever.
    close(side);
    close(child.from_stderr); // unused: standard error is the terminal
    // The answer runs to millions of terms, far more than a pipe holds, so it is drained before
    // the wait. Waiting first would block both sides, the command on its write and the test on its
    // exit. The terminal is read only afterwards, which works as long as the progress text is
    // small enough for the terminal's buffer.
    const std::string out = process::read_all(child.from_stdout);
    close(child.from_stdout);
    EXPECT_EQ(process::wait_for(child), 0);
    const std::string shown = process::read_all(terminal); // ends in EIO once the side closes
    close(terminal);
    EXPECT_NE(shown.find("contfrac: 1048576 terms of sqrt 10000000001011"), std::string::npos);
    // Thirteen is the exact length of the expected ending, newline included: it shows that the
    // period was closed and its full length counted, with no progress text mixed into the answer.
    EXPECT_EQ(process::tail(out, 13), ")  T=4880654\n");

    // The same number again, with standard error no longer a terminal: the long computation must
    // leave nothing there.
    const Finished quiet = run({"sqrt", "10000000001011"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// The seconds of a step as its progress line shows them: whole tenths, cut, never rounded up.
TEST(Command, ShowsTheSecondsOfAStepToTheTenthBelow) {
    using std::chrono::milliseconds;
    // The values sit on both sides of a change: 99 ms is still 0.0 and 100 ms is 0.1, while 2499
    // ms gives 2.4 where rounding would give 2.5. Long times stay in seconds, with no minutes or
    // hours, and a negative time shows as zero.
    const struct {
        milliseconds elapsed;
        const char* shown;
    } cases[] = {
        {milliseconds(0), "0.0 s"},          {milliseconds(99), "0.0 s"},
        {milliseconds(100), "0.1 s"},        {milliseconds(2499), "2.4 s"},
        {milliseconds(59999), "59.9 s"},     {milliseconds(61000), "61.0 s"},
        {milliseconds(3600000), "3600.0 s"}, {milliseconds(-5), "0.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed.count());
        EXPECT_EQ(contfrac::seconds_text(c.elapsed), c.shown);
    }
}

// Millions of digits converted on several threads, halves v = q 10^k + r side by side: the
// remainder's leading zeros and the sign must survive the split.
TEST(Command, WritesHugeIntegersAlikeOnAnyNumberOfThreads) {
    const mpz_class ten = 10;
    mpz_class power;
    // 10^170000 has 170001 digits, long enough for the conversion to be shared among threads.
    mpz_ui_pow_ui(power.get_mpz_t(), 10, 170000);
    mpz_class random;
    gmp_randclass state(gmp_randinit_default);
    // A fixed seed gives the same digits on each run, so that a failure can be reproduced.
    state.seed(2026);
    random = state.get_z_bits(1300000);
    // Powers of ten and their neighbours put long runs of zeros or nines at the split. In
    // 10^170000 + 1 the lower half is almost all zeros and must be padded to its full width, or
    // the number comes out short. The negative rows must carry one sign, in front. The value ten
    // is the small case, too short to be worth splitting.
    const mpz_class rows[] = {power,  power - 1, power + 1,          -power - 7, power * power,
                              random, -random,   random * power + 3, ten,        power * 12345};
    for (const mpz_class& v : rows) {
        // A failure is labelled with the number's length in digits, which GMP may give as one too
        // many, since the number itself would fill the log.
        SCOPED_TRACE(mpz_sizeinbase(v.get_mpz_t(), 10));
        for (const unsigned threads : {2U, 3U, 8U}) {
            contfrac::Output out;
            contfrac::put_integer(out, v, threads);
            // The digits are read straight from the buffer, up to the used count, so the whole
            // number must still be there once put_integer returns. The reference is GMP's own
            // conversion, not a run on one thread, so an error common to all thread counts would
            // show as well.
            EXPECT_EQ(std::string(out.buffer.data(), out.used), v.get_str()) << threads;
        }
    }
}

// The sizes of a range, answered on several threads (each with its own caches of Arb's
// constants, freed as the thread ends: the sanitizers see a leak otherwise), as on one.
TEST(Command, GivesSizesAlikeOnAnyNumberOfThreads) {
    // The run on one thread is the reference. Its status and its 399 lines, one for each number
    // from 2 to 400, are checked first; otherwise two runs that failed in the same way would count
    // as equal.
    const Finished one = run({"pell", "2..400", "--regulator", "--jobs", "1"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 399);
    for (const char* jobs : {"2", "5"}) {
        SCOPED_TRACE(jobs);
        const Finished many = run({"pell", "2..400", "--regulator", "--jobs", jobs});
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(many.err, "");
        EXPECT_EQ(many.out, one.out);
    }
}

// The output streams, even of one answer that never ends (sqrt(10^101 + 1) has a period far
// beyond any run), and a reader that goes away ends the command through SIGPIPE.
TEST(Command, StreamsAndStopsWhenItsReaderCloses) {
    // The odd exponent matters. 10^100 + 1 is a square plus one, whose root has a period of the
    // single term 2 * 10^50, and the command would finish at once.
    const std::string endless = "1" + std::string(100, '0') + "1";
    const struct {
        std::vector<std::string> args;
        std::string start;
    } cases[] = {
        {{"pell", "2..1000000000", "--jobs", "1"}, "  rac  2 :    3   2\n"},
        {{"pell", "2..1000000000", "--jobs", "4"}, "  rac  2 :    3   2\n"},
        {{"sqrt", endless}, "rac " + endless + " : "},
        {{"sqrt", endless, "--json"}, "{\"n\":\"" + endless + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Child child = start(c.args);
        // From here on this name hides the function that started the child, so the call has to
        // come before it.
        std::string start;
        char buffer[256];
        // A pipe delivers whatever is ready, so the prefix may arrive in pieces and is gathered
        // until long enough. The last read may also bring more than needed, and for that reason
        // only the prefix is compared.
        while (start.size() < c.start.size()) {
            pollfd p{child.from_stdout, POLLIN, 0};
            // Anything but 1 ends the loop, a timeout (0) as well as an error (-1); the comparison
            // below then fails on the missing text instead of the test hanging.
            if (poll(&p, 1, 20000) != 1) break; // nothing for 20 s: held back, not streamed
            const ssize_t got = read(child.from_stdout, buffer, sizeof buffer);
            if (got <= 0) break;
            start.append(buffer, static_cast<std::size_t>(got));
        }
        EXPECT_EQ(start.substr(0, c.start.size()), c.start);
        // Closing the only reading end makes the command's next write raise SIGPIPE. It must come
        // before the wait, because these commands would otherwise run on or block on a full pipe
        // and not exit.
        close(child.from_stdout);
        close(child.from_stderr);
        // A command that has written too little may not write again soon, and would then never
        // meet SIGPIPE. It is killed so that the wait returns, and the status check fails too, as
        // the signal is a different one.
        if (start.size() < c.start.size()) kill(child.pid, SIGKILL);
        // Death by a signal is expected in the shell's form, 128 plus the signal's number, so 141
        // where SIGPIPE is 13. An ordinary write error with status 1 would not pass.
        EXPECT_EQ(process::wait_for(child), 128 + SIGPIPE);
    }
}

} // namespace
