// The seven programs as a user runs them, and their text with other constants.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "programs/exercises.hpp"
#include "tests/capture.hpp"
#include "tests/process.hpp"

namespace {

using process::Child;
using process::finish;
using process::Finished;
using process::Input;
using process::Output;
using process::read_file;

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// Every program the build makes, each with its golden file.
const char* const programs[] = {CONTFRAC_PROGRAMS};

std::string golden(const std::string& program) {
    return read_file(std::string(CONTFRAC_GOLDEN_DIR) + "/" + program + ".txt");
}

std::string program_path(const std::string& program) {
    return std::string(CONTFRAC_PROGRAM_DIR) + "/" + program;
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Far longer than any program takes to print and exit, on a machine however busy; only a
// program that hangs ever waits for it, and fails.
constexpr milliseconds deadline{60000};

// Whether fd has bytes or its end to read before the time given is up.
bool readable_within(int fd, milliseconds wait) {
    const Clock::time_point end = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready =
            poll(&p, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// Reads fd until it holds size bytes, reaches its end or the deadline passes.
std::string read_up_to(int fd, std::size_t size) {
    const Clock::time_point end = Clock::now() + deadline;
    std::string text;
    char buffer[4096];
    while (text.size() < size &&
           readable_within(fd, std::chrono::duration_cast<milliseconds>(end - Clock::now()))) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, size - text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

Child start(const std::string& program, Input input, Output output) {
    return process::start({program_path(program)}, input, output);
}

Finished run(const std::string& program, Input input, Output output) {
    Child child = start(program, input, output);
    return finish(child);
}

TEST(Programs, PrintExactlyTheirTextAndExitZero) {
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::string expected = golden(program);
        ASSERT_FALSE(expected.empty());
        for (const Input input : {Input::end_of_file, Input::closed}) {
            const Finished f = run(program, input, Output::pipe);
            EXPECT_EQ(f.out, expected);
            EXPECT_EQ(f.err, "");
            EXPECT_EQ(f.status, 0);
        }
    }
}

// Every byte is on the pipe while the program still waits for its key.
TEST(Programs, FlushTheirOutputBeforeWaiting) {
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::string expected = golden(program);
        Child child = start(program, Input::pipe, Output::pipe);
        // Output kept in the buffer never comes while the program waits: the deadline ends
        // the read, and the key then lets the program go.
        EXPECT_EQ(read_up_to(child.from_stdout, expected.size()), expected)
            << "not all of the output came before the key";
        EXPECT_EQ(write(child.to_stdin, "\n", 1), 1);
        const Finished f = finish(child);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.status, 0);
        if (HasFailure()) break; // the frame is shared: the others would repeat it
    }
}

// With its input open and empty a program shows its whole text and keeps running; one
// character, with the input still open, ends it.
TEST(Programs, WaitForOneCharacterBeforeExiting) {
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::string expected = golden(program);
        Child child = start(program, Input::pipe, Output::pipe);
        EXPECT_EQ(read_up_to(child.from_stdout, expected.size()), expected);
        // Its standard output stays open, with nothing more on it, only while it runs.  A
        // program that waits passes however busy the machine; one that ends without waiting is
        // caught when it ends within the 200 ms.
        const bool waiting = !readable_within(child.from_stdout, milliseconds{200});
        EXPECT_TRUE(waiting) << "ended without waiting for a character";
        if (waiting) {
            ASSERT_EQ(write(child.to_stdin, "x", 1), 1);
            EXPECT_TRUE(readable_within(child.from_stdout, deadline))
                << "still running after one character";
        }
        const Finished f = finish(child);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.err, "");
        EXPECT_EQ(f.status, 0);
        if (HasFailure()) break; // the frame is shared: the others would repeat it
    }
}

TEST(Programs, ReportAFailedWriteAndExitOne) {
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const Finished full = run(program, Input::end_of_file, Output::full_device);
        EXPECT_EQ(full.err, std::string(program) + ": write error: No space left on device\n");
        EXPECT_EQ(full.status, 1);
        const Finished closed = run(program, Input::end_of_file, Output::closed);
        EXPECT_EQ(closed.err, std::string(program) + ": write error: Bad file descriptor\n");
        EXPECT_EQ(closed.status, 1);
    }
}

// The text of a program with other constants, through the very function its main calls.
using capture::text_of;

struct TextRow {
    const char* name;
    std::function<void(std::FILE*)> print;
    const char* expected;
};

void expect_texts(const std::initializer_list<TextRow>& rows) {
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text_of(row.print), row.expected);
    }
}

TEST(RationalCf, OtherFractions) {
    using contfrac::print_rational_cf;
    expect_texts({
        {"swapped", [](std::FILE* f) { print_rational_cf(f, 728, 156); },
         "*** a= 728 , b= 156 ***\n\nA0= 4 / 1\nA1= 5 / 1\nA2= 14 / 3\n\n728 / 156 = 4 1 2 "},
        {"a multiple of b", [](std::FILE* f) { print_rational_cf(f, 6, 3); },
         "*** a= 6 , b= 3 ***\n\nA0= 2 / 1\n\n6 / 3 = 2 "},
        {"truncation toward zero", [](std::FILE* f) { print_rational_cf(f, -156, 728); },
         "*** a= -156 , b= 728 ***\n\nA0= 0 / 1\nA1= 1 / -4\nA2= -1 / 5\nA3= 3 / -14\n\n"
         "-156 / 728 = 0 -4 -1 -2 "},
        // No 32-bit quotient: the expansion stops before the division.
        {"zero denominator", [](std::FILE* f) { print_rational_cf(f, 5, 0); },
         "*** a= 5 , b= 0 ***\n\n\n5 / 0 = "},
        {"most negative over -1", [](std::FILE* f) { print_rational_cf(f, int_min, -1); },
         "*** a= -2147483648 , b= -1 ***\n\n\n-2147483648 / -1 = "},
        {"most negative over -1 after one step",
         [](std::FILE* f) { print_rational_cf(f, -1, int_min); },
         "*** a= -1 , b= -2147483648 ***\n\nA0= 0 / 1\n\n-1 / -2147483648 = 0 "},
    });
}

TEST(RationalCf, ConsecutiveFibonacciNumbersGiveTheLongestExpansion) {
    const std::string text =
        text_of([](std::FILE* f) { contfrac::print_rational_cf(f, 1134903170, 1836311903); });
    std::string terms = "0 ";
    for (int i = 1; i <= 43; ++i)
        terms += "1 ";
    terms += "2 ";
    const std::string end = "\nA44= 1134903170 / 1836311903\n\n1134903170 / 1836311903 = " + terms;
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(process::tail(text, end.size()), end);
}

TEST(PellThree, OtherRadicands) {
    using contfrac::print_pell_three;
    expect_texts({
        {"odd period", [](std::FILE* f) { print_pell_three(f, 2); },
         "rac  2 :   T=1\n\nLes trois premi\xC3\xA8res solutions de x^2 - 2 * y^2 = 1\n"
         "3   2\n17   12\n99   70\n"},
        {"perfect square", [](std::FILE* f) { print_pell_three(f, 9); },
         "rac  9 : pas de solution\n"},
        // Past 32 bits the solutions wrap; the third of a period of 17, at index 101, lies
        // beyond the capacity and is left out.
        {"period 17", [](std::FILE* f) { print_pell_three(f, 157); },
         "rac 157 :   T=17\n\nLes trois premi\xC3\xA8res solutions de x^2 - 157 * y^2 = 1\n"
         "-450677559   -1067320708\n665881505   1032173240\n"},
    });
}

TEST(PiCf, OtherNumbers) {
    using contfrac::print_pi_cf;
    expect_texts({
        // A fractional part of 0 ends the expansion: 2.5 = [2; 2].
        {"a rational", [](std::FILE* f) { print_pi_cf(f, 2.5, 10); }, "2 2 \n\n\n2/1\n\n5/2\n\n"},
        {"an integer", [](std::FILE* f) { print_pi_cf(f, 3.0, 10); }, "3 \n\n\n3/1\n\n"},
        // No 32-bit integer part: no term at all.
        {"too large", [](std::FILE* f) { print_pi_cf(f, 1e12, 10); }, "\n\n\n"},
        {"not a number", [](std::FILE* f) { print_pi_cf(f, std::nan(""), 10); }, "\n\n\n"},
        {"no terms", [](std::FILE* f) { print_pi_cf(f, 3.14, 0); }, "\n\n\n"},
    });
}

TEST(SquareTriangularPell, OtherRadicands) {
    using contfrac::print_square_triangular_pell;
    expect_texts({
        // The solutions of x^2 - 2 y^2 = 1, (3, 2), (17, 12), (99, 70), (577, 408), sit at
        // every second end of the period 1; the others, (1, 1), (7, 5), ..., solve -1.
        {"odd period 1", [](std::FILE* f) { print_square_triangular_pell(f, 2, 4); },
         "rac  2 :   T=1\n\n Solutions :\n"
         " n = 1   c = 2\n n = 8   c = 12\n n = 49   c = 70\n n = 288   c = 408\n"},
        // (649, 180) for 13, then (649^2 + 13 180^2, 2 649 180) = (842401, 233640).
        {"odd period 5", [](std::FILE* f) { print_square_triangular_pell(f, 13, 2); },
         "rac 13 :   T=5\n\n Solutions :\n n = 324   c = 180\n n = 421200   c = 233640\n"},
        {"perfect square", [](std::FILE* f) { print_square_triangular_pell(f, 9, 10); },
         "rac  9 :   T=0\n\n Solutions :\n"},
    });
}

TEST(PellTable, SolutionBeyondTheCapacityLeavesItsLineEmpty) {
    // sqrt(1201) has the odd period 51, so its solution lies at index 101; past 32 bits,
    // the even period 52 of sqrt(751) still gives a wrapped pair at index 51.
    EXPECT_EQ(text_of([](std::FILE* f) { contfrac::print_pell_table(f, 750, 751); }),
              "  rac 750 :    2550251   93122\n  rac 751 :    272151184   -402126247\n");
    EXPECT_EQ(text_of([](std::FILE* f) { contfrac::print_pell_table(f, 1201, 1201); }),
              "  rac 1201 :  \n");
}

} // namespace
