// The contfrac command under stress: limited memory, answers that stream through a pipe,
// progress on a terminal, and operands read from standard input and from files.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/command_cases.hpp"
#include "tests/process.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define CONTFRAC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONTFRAC_ASAN 1
#endif
#endif

namespace {

// Progress drawn from the first moment: what a terminal shows must not depend on how fast the
// machine is.
[[maybe_unused]] const bool progress_at_once = setenv("CONTFRAC_PROGRESS_DELAY", "0", 1) == 0;

using process::read_all;

// How a child runs: its standard input and error (a pipe when -1), its address space.
struct Launch {
    std::vector<std::string> args; // after the command's name
    int in = -1;                   // -1: /dev/null
    int err = -1;                  // -1: a pipe
    rlim_t address_space = RLIM_INFINITY;
};

struct Running {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

struct Ended {
    int status = -1;  // the exit status, or 128 + the signal
    long peak_kb = 0; // its largest resident set
};

// fork and exec, the limit set in the child between them.
Running launch(const Launch& l) {
    std::vector<std::string> words{CONTFRAC_COMMAND};
    words.insert(words.end(), l.args.begin(), l.args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2], err[2] = {-1, -1};
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    if (l.err < 0) {
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(l.in >= 0 ? l.in : null, 0);
        dup2(out[1], 1);
        dup2(l.err >= 0 ? l.err : err[1], 2);
        for (const int fd : {out[0], out[1], err[0], err[1], null})
            if (fd > 2) close(fd);
        std::signal(SIGPIPE, SIG_DFL);
        const rlimit limit{l.address_space, l.address_space};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (const int fd : {out[1], err[1], null})
        if (fd >= 0) close(fd);
    return {pid, out[0], err[0]};
}

Ended reap(pid_t pid) {
    int status = 0;
    rusage usage{};
    EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

struct Result {
    std::string out;
    std::string err;
    Ended ended;
};

Result run(const Launch& l) {
    Running r = launch(l);
    Result result;
    std::thread errors([&] { result.err = read_all(r.err); });
    result.out = read_all(r.out);
    errors.join();
    close(r.out);
    close(r.err);
    result.ended = reap(r.pid);
    return result;
}

using command_cases::joined;

// Reads until the text holds want bytes, or nothing more comes within the deadline.
std::string read_some(int fd, std::size_t want, std::chrono::seconds deadline) {
    std::string text;
    char buffer[65536];
    while (text.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(deadline.count() * 1000)) != 1) break;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Reads and drops up to want bytes, keeping the first of them in start; the count read.
std::size_t read_count(int fd, std::size_t want, std::string& start) {
    std::size_t count = 0;
    char buffer[65536];
    while (count < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 60000) != 1) break;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        if (start.size() < 64)
            start.append(buffer, std::min<std::size_t>(64, static_cast<std::size_t>(got)));
        count += static_cast<std::size_t>(got);
    }
    return count;
}

// A pipe fed with text by a thread of its own, for a child's standard input.
struct Feed {
    int read_end = -1;
    std::thread writer;
};

Feed feed(std::string text) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Feed f;
    f.read_end = fds[0];
    f.writer = std::thread([fd = fds[1], text = std::move(text)] {
        std::size_t at = 0;
        while (at < text.size()) {
            const ssize_t put = write(fd, text.data() + at, text.size() - at);
            if (put <= 0) break; // the reader has gone
            at += static_cast<std::size_t>(put);
        }
        close(fd);
    });
    return f;
}

// What seq A B prints.
std::string seq(unsigned first, unsigned last) {
    std::string text;
    for (unsigned i = first; i <= last; ++i)
        text += std::to_string(i) + "\n";
    return text;
}

Result run_fed(const std::vector<std::string>& args, const std::string& input) {
    Feed f = feed(input);
    Result r = run({args, f.read_end});
    close(f.read_end);
    f.writer.join();
    return r;
}

const std::string big_pell = "1" + std::string(58, '0') + "7"; // 10^59 + 7: a vast period

std::string first_lines(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i)
        at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

std::string golden(const std::string& program) {
    return process::read_file(std::string(CONTFRAC_GOLDEN_DIR) + "/" + program + ".txt");
}

// A thread that cannot start for want of address space for its stack leaves the work to those
// that did: under a bound that holds one thread's stack and not 64, --jobs 64 answers in full.
TEST(Stress, AnswersOnTheThreadsThatCouldStart) {
#ifdef CONTFRAC_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits allow";
#endif
    const std::string table = first_lines(golden("pell_table"), 9);
    constexpr rlim_t megabyte = rlim_t{1} << 20;
    rlim_t bound = 16 * megabyte; // the least that answers on this thread alone
    while (bound < 512 * megabyte &&
           run({{"pell", "2..10", "--jobs", "1"}, -1, -1, bound}).out != table)
        bound += 2 * megabyte;
    ASSERT_LT(bound, 512 * megabyte);
    const Result r = run({{"pell", "2..10", "--jobs", "64"}, -1, -1, bound + 24 * megabyte});
    EXPECT_EQ(r.ended.status, 0) << r.err;
    EXPECT_EQ(r.out, table);
    // FLINT's pool, on which real, root and approx work their balls, waits for each thread it
    // starts: it is given those that could start, with room left for the work.  The limits
    // step through one 8 MiB stack, so that some leave the threads that fit next to nothing.
    // One that hangs is killed after a minute.
    for (const char* sub : {"real", "root", "approx"})
        for (rlim_t extra = 24 * megabyte; extra < 34 * megabyte; extra += 2 * megabyte) {
            SCOPED_TRACE(std::string(sub) + " under " + std::to_string((bound + extra) >> 20) +
                         " MiB");
            const std::string operand = std::string(sub) == "root" ? "x^3-2" : "pi";
            const Result alone = run({{sub, operand, "--jobs", "1"}, -1, -1, bound + extra});
            ASSERT_EQ(alone.ended.status, 0) << alone.err;
            Running many = launch({{sub, operand, "--jobs", "64"}, -1, -1, bound + extra});
            const std::string out =
                read_some(many.out, alone.out.size() + 1, std::chrono::seconds(60));
            kill(many.pid, SIGKILL);
            close(many.out);
            close(many.err);
            reap(many.pid);
            EXPECT_EQ(out, alone.out);
        }
}

// Out of memory under RLIMIT_AS is a message and status 1, the answers before it written,
// nothing of the libraries' on standard output; an answer sure not to fit is refused first.
TEST(Stress, RunsOutOfMemoryCleanly) {
#ifdef CONTFRAC_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits allow";
#endif
    constexpr rlim_t gigabyte = rlim_t{1} << 30;
    constexpr rlim_t small = rlim_t{100} << 20; // soon filled by the products of the period
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const Result alone = run({{"pell", big_pell, "--jobs", jobs}, -1, -1, small});
        EXPECT_EQ(alone.ended.status, 1);
        // Which comes first, a failed allocation or the bound of the period walked so far,
        // depends on the threads: either is one clean line.
        const std::regex refusal("contfrac: (out of memory|pell " + big_pell +
                                 R"( needs more than \d+\.\d GB of memory)\n)");
        EXPECT_EQ(alone.out, "");
        EXPECT_TRUE(std::regex_match(alone.err, refusal)) << alone.err;

        const Result after = run({{"pell", "2..10", big_pell, "--jobs", jobs}, -1, -1, small});
        EXPECT_EQ(after.ended.status, 1);
        EXPECT_EQ(after.out, first_lines(golden("pell_table"), 9));
        EXPECT_TRUE(std::regex_match(after.err, refusal)) << after.err;
    }
    // x_j + y_j sqrt 2 = (3 + 2 sqrt 2)^j: for j = 10^11, 63.6 GB for x and y.
    const Result refused =
        run({{"pell", "2", "--solutions", "100000000000"}, -1, -1, 2 * gigabyte});
    EXPECT_EQ(refused.ended.status, 1);
    EXPECT_EQ(refused.out, "");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        refused.err, m,
        std::regex(R"(contfrac: pell 2 --solutions 100000000000 needs more than (\d+\.\d) GB )"
                   R"(of memory\n)")))
        << refused.err;
    EXPECT_GT(std::stod(m[1]), 2.1); // above the limit, and below the truth
    EXPECT_LT(std::stod(m[1]), 63.6);

    // An answer that never ends streams in bounded memory.
    Running r = launch({{"sqrt", "18446744073709551619", "2", "--json"}, -1, -1, 4 * gigabyte});
    std::string start;
    EXPECT_GE(read_count(r.out, std::size_t{200} << 20, start), std::size_t{200} << 20);
    EXPECT_EQ(start.substr(0, 46), "{\"n\":\"18446744073709551619\",\"root\":4294967296,");
    close(r.out);
    const std::string err = read_all(r.err);
    close(r.err);
    EXPECT_EQ(reap(r.pid).status, 128 + SIGPIPE);
    EXPECT_EQ(err, "");
}

// A long run of real is planned before it starts: one whose planned peak passes RLIMIT_AS
// or the machine's memory is refused at once, status 2 and one line, nothing written; one
// that fits runs under the same limit, on many threads too.
TEST(Stress, RealPlansItsMemory) {
#ifdef CONTFRAC_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits allow";
#endif
    constexpr rlim_t limit = rlim_t{300} << 20; // 314 MB
    const std::regex refusal(
        R"(contfrac: (\w+) --terms (\d+) would need about ([\d.]+) ([MG])B of )"
        R"(memory, more than RLIMIT_AS \(314 MB\)\n)");
    // Each needs more than the limit in truth: e to 10^7 terms 1.1 GB, pi to 3 10^7 some 900 MB;
    // e to 2 10^6, 224 MB resident, runs out of the limit's address space midway.
    const struct {
        const char* number;
        const char* terms;
    } refusals[] = {{"e", "10000000"}, {"pi", "30000000"}, {"e", "2000000"}};
    for (const auto& [number, terms] : refusals) {
        SCOPED_TRACE(std::string(number) + " to " + terms);
        const Result refused =
            run({{"real", number, "--terms", terms, "--only-terms", "--jobs", "1"}, -1, -1, limit});
        EXPECT_EQ(refused.ended.status, 2);
        EXPECT_TRUE(refused.out.empty()) << refused.out.size() << " bytes written";
        std::smatch m;
        EXPECT_TRUE(std::regex_match(refused.err, m, refusal)) << refused.err;
        if (m.size() == 5) {
            EXPECT_EQ(m[1], number);
            EXPECT_EQ(m[2], terms);
            EXPECT_GT(std::stod(m[3]) * (m[4] == "G" ? 1000 : 1), 314);
        }
    }
    // Printing the convergents holds the terms too: 2.5 10^6 terms of pi fit the plan alone,
    // not with their convergents.  Those run for ever: 64 MB are read, all of the terms alone.
    for (const bool only : {true, false}) {
        SCOPED_TRACE(only ? "terms" : "convergents");
        std::vector<std::string> args{"real", "pi", "--terms", "2500000", "--jobs", "1"};
        if (only) args.push_back("--only-terms");
        Running r = launch({args, -1, -1, limit});
        std::string start;
        const std::size_t got = read_count(r.out, std::size_t{64} << 20, start);
        close(r.out);
        const std::string err = read_all(r.err);
        close(r.err);
        const int status = reap(r.pid).status;
        if (only) {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(start.substr(0, 13), "3 7 15 1 292 ");
        } else {
            EXPECT_EQ(status, 2) << err;
            EXPECT_EQ(got, 0u);
            EXPECT_TRUE(std::regex_match(err, refusal)) << err;
        }
    }

    // Under the limit they run, and write what they write without it.  Fifteen threads' heaps
    // of glibc would reserve 64 MiB each and fill the limit: main caps their number.
    const struct {
        const char* terms;
        const char* jobs;
    } fits[] = {{"1000000", "4"}, {"100000", "15"}};
    for (const auto& c : fits) {
        SCOPED_TRACE(std::string(c.terms) + " terms on " + c.jobs);
        const std::vector<std::string> args{"real",         "pi",     "--terms", c.terms,
                                            "--only-terms", "--jobs", c.jobs};
        const Result limited = run({args, -1, -1, limit});
        EXPECT_EQ(limited.ended.status, 0) << limited.err;
        EXPECT_EQ(limited.err, "");
        const Result free = run({args});
        EXPECT_TRUE(limited.out == free.out)
            << limited.out.size() << " bytes under the limit, " << free.out.size() << " without";
        EXPECT_EQ(limited.out.substr(0, 13), "3 7 15 1 292 ");
    }

    // 10^12 terms of e would need some 10^14 bytes, past any bound: the limit only keeps a
    // run without the plan from filling the machine.
    const Result huge =
        run({{"real", "e", "--terms", "1000000000000", "--only-terms"}, -1, -1, 2 * limit});
    EXPECT_EQ(huge.ended.status, 2);
    EXPECT_TRUE(huge.out.empty()) << huge.out.size() << " bytes written";
    EXPECT_TRUE(std::regex_match(
        huge.err, std::regex(R"(contfrac: e --terms 1000000000000 would need about \d+\.\d GB )"
                             R"(of memory, more than (RLIMIT_AS|physical memory|available memory|)"
                             R"(the cgroup's memory\.max) \(\d+ MB\)\n)")))
        << huge.err;
}

// The first line comes at once, whatever the threads, and a reader that goes away ends the
// command.  The deadline is generous: held back, these would take minutes or never come.
TEST(Stress, StreamsTheFirstAnswerAtOnce) {
    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"pell", "2", "3", "--solutions", "100000"}, "rac  2 :   T=1\n"},
        {{"sqrt", "2", "1020847100762815390390123822295304634369"}, "rac  2 : 1, ( 2 )  T=1\n"},
        {{"pell", "2..100000", "--solutions", "1000"}, "rac  2 :   T=1\n"},
        {{"real", "pi", "--terms", "3000000", "--only-terms"}, "3 7 15 1 292 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Running r = launch({c.args});
        const std::string start = read_some(r.out, c.first.size(), std::chrono::seconds(60));
        EXPECT_EQ(start.substr(0, c.first.size()), c.first);
        close(r.out);
        close(r.err);
        if (start.size() < c.first.size()) kill(r.pid, SIGKILL);
        EXPECT_EQ(reap(r.pid).status, 128 + SIGPIPE);
    }
}

// Many long answers in flight are held to a few chunks: the peak stays far below what the
// text read amounts to.
TEST(Stress, HoldsFewAnswersInFlight) {
#ifdef CONTFRAC_ASAN
    GTEST_SKIP() << "AddressSanitizer's own memory would be measured";
#endif
    Running r = launch({{"pell", "2..100000", "--solutions", "1000"}});
    const std::size_t want = std::size_t{600} << 20;
    std::string start;
    EXPECT_GE(read_count(r.out, want, start), want);
    EXPECT_EQ(start.substr(0, 16), "rac  2 :   T=1\n\n");
    close(r.out);
    close(r.err);
    const Ended ended = reap(r.pid);
    EXPECT_EQ(ended.status, 128 + SIGPIPE);
    EXPECT_LT(ended.peak_kb, 1 << 20);
}

// "-" and "@FILE" give the same bytes as the operands typed, and stream.
TEST(Stress, ReadsOperandsFromStandardInputAndFiles) {
    const std::string expected = run({{"sqrt", "2..200000"}}).out;
    for (const char* jobs : {"1", "6"}) {
        SCOPED_TRACE(jobs);
        const Result piped = run_fed({"sqrt", "-", "--jobs", jobs}, seq(2, 200000));
        EXPECT_EQ(piped.ended.status, 0);
        EXPECT_EQ(piped.err, "");
        EXPECT_TRUE(piped.out == expected); // megabytes: no diff printed
    }
    const std::string path = testing::TempDir() + "contfrac_operands.txt";
    std::ofstream(path) << "\t2..5 \r\n\n 6\v7\f8  ";
    const Result filed = run({{"pell", "1", "@" + path, "9..10"}});
    EXPECT_EQ(filed.ended.status, 0);
    EXPECT_EQ(filed.out,
              "  rac  1 :  pas de solution positive\n" + first_lines(golden("pell_table"), 9));

    const Result many = run_fed({"sqrt", "-"}, seq(2, 3000000));
    EXPECT_EQ(many.ended.status, 0);
#ifndef CONTFRAC_ASAN
    EXPECT_LT(many.ended.peak_kb, 300 << 10);
#endif
    // sqrt(3000000) = [1732; ...] with a period of 328 terms (SymPy).
    const std::size_t last = many.out.rfind('\n', many.out.size() - 2) + 1;
    EXPECT_EQ(many.out.substr(last, 22), "rac 3000000 : 1732, ( ");
    EXPECT_EQ(process::tail(many.out, 9), ")  T=328\n");
}

// Operands typed one by one: each answer comes before the next line is typed.
TEST(Stress, AnswersEachLineAsItIsTyped) {
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        int in[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        Running r = launch({{"sqrt", "-", "--jobs", jobs}, in[0]});
        close(in[0]);
        ASSERT_EQ(write(in[1], "2\n", 2), 2);
        const std::string first = "rac  2 : 1, ( 2 )  T=1\n";
        EXPECT_EQ(read_some(r.out, first.size(), std::chrono::seconds(60)), first);
        ASSERT_EQ(write(in[1], "3\n", 2), 2);
        close(in[1]);
        EXPECT_EQ(read_all(r.out), "rac  3 : 1, ( 1 2 )  T=2\n");
        close(r.out);
        close(r.err);
        EXPECT_EQ(reap(r.pid).status, 0);
    }
}

// A bad operand read from a stream is a usage error naming its place; the answers before it
// stand.  A missing file is one before any output.
TEST(Stress, NamesTheBadOperandOfAStream) {
    const std::string path = testing::TempDir() + "contfrac_bad_operands.txt";
    std::ofstream(path) << "2\n3\n4..x\n";
    const std::string first = "rac  2 : 1, ( 2 )  T=1\nrac  3 : 1, ( 1 2 )  T=2\n";
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::string err;
    } cases[] = {
        {{"sqrt", "-"}, "2 3 x 5", first, "operand 3 of standard input: not a number: 'x'"},
        {{"sqrt", "-", "--jobs", "4"},
         "2 3 -5",
         first,
         "operand 3 of standard input: a sign where none belongs: '-5'"},
        {{"sqrt", "@" + path}, "", first, "operand 3 of '" + path + "': not a number: '4..x'"},
        {{"rational", "-", "--only-terms"},
         "156/728\n-7/3 1/0 2",
         "0 4 1 2 \n-3 1 2 \n",
         "operand 3 of standard input: zero denominator: '1/0'"},
        {{"pell", "2", "@/nonexistent/operands"},
         "",
         "",
         "cannot open '/nonexistent/operands': No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Result r = run_fed(c.args, c.input);
        EXPECT_EQ(r.ended.status, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "contfrac: " + c.err + "\nTry 'contfrac --help'.\n");
    }
}

// A pseudo-terminal of the given width, its controlling side and the side a child gets.
struct Terminal {
    int control = -1;
    int side = -1;
};

Terminal terminal(unsigned short columns) {
    Terminal t;
    t.control = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(t.control, 0);
    EXPECT_EQ(grantpt(t.control), 0);
    EXPECT_EQ(unlockpt(t.control), 0);
    t.side = open(ptsname(t.control), O_RDWR | O_NOCTTY);
    EXPECT_GE(t.side, 0);
    const winsize size{24, columns, 0, 0};
    EXPECT_EQ(ioctl(t.side, TIOCSWINSZ, &size), 0);
    return t;
}

// The lines shown on the terminal, one for each '\r', each without its "\x1b[K".
std::vector<std::string> shown_lines(const std::string& shown) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while ((at = shown.find('\r', at)) != std::string::npos) {
        const std::size_t next = std::min(shown.find('\r', at + 1), shown.size());
        std::string line = shown.substr(at + 1, next - at - 1);
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, "\x1b[K") == 0)
            line.resize(line.size() - 3);
        lines.push_back(line);
        at = next;
    }
    return lines;
}

// Progress on a terminal of 40 columns: lines of at most 39 characters that start with
// "contfrac", no newline, the last cleared.
TEST(Stress, ShowsProgressThatFitsTheTerminal) {
    const struct {
        std::vector<std::string> args;
        std::string shown; // a part of some line
    } cases[] = {
        {{"sqrt", "10000000001011"}, "contfrac: 1048576 terms of sqrt 1000"},
        {{"pell", "10000000001011"}, "contfrac: 1048576 terms of pell 1000"},
        {{"pell", "2..300000", "--jobs", "1"}, " answers of pell"},
        {{"pell", "2", "--solutions", "3000"}, " solutions of pell 2"},
        {{"real", "log(2)", "--terms", "500000", "--only-terms"}, "contfrac: log(2) at 1750064"},
        // Drawn at the end at least, however fast the walk.
        {{"survey", "2..1000000", "--jobs", "1"}, "contfrac: survey at n = "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Terminal t = terminal(40);
        const Result r = run({c.args, -1, t.side});
        close(t.side);
        const std::string shown = read_all(t.control); // ends in EIO once the side closes
        close(t.control);
        EXPECT_EQ(r.ended.status, 0);
        EXPECT_EQ(shown.find('\n'), std::string::npos);
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_EQ(process::tail(shown, 4), "\r\x1b[K");
        for (const std::string& line : shown_lines(shown)) {
            EXPECT_LE(line.size(), 39U) << line;
            if (!line.empty()) {
                EXPECT_EQ(line.substr(0, 8), "contfrac") << line;
            }
        }
    }
}

// The steps of a long real computation, each drawn as it begins: the ball of ten million terms
// of pi (35 Mbit, seconds on any machine, where a line is redrawn every 200 ms), then its
// terms, "certifying"; the count of the first terms, written before the ball, may come first.  The
// seconds shown are those of the step under way: they never run ahead of the time the test has
// waited, counting the steps before, and the ball's grow while it is computed.
struct PiStep {
    bool certifying = false;
    long tenths = 0; // the seconds shown, in tenths
};

// A line "\rcontfrac: pi at B bits, try 1[, certifying], S.T s", read.
std::optional<PiStep> pi_step(std::string_view line) {
    const auto skip = [&line](std::string_view part) {
        if (!line.starts_with(part)) return false;
        line.remove_prefix(part.size());
        return true;
    };
    const auto digits = [&line](std::size_t most) {
        long value = -1;
        for (std::size_t n = 0; n < most && !line.empty() && line[0] >= '0' && line[0] <= '9';
             ++n) {
            value = std::max(value, 0L) * 10 + (line[0] - '0');
            line.remove_prefix(1);
        }
        return value;
    };
    PiStep step;
    if (!skip("\rcontfrac: pi at ") || digits(20) < 0 || !skip(" bits, try 1")) return {};
    step.certifying = skip(", certifying");
    if (!skip(", ")) return {};
    const long whole = digits(9);
    if (whole < 0 || !skip(".")) return {};
    const long tenth = digits(1);
    if (tenth < 0 || line != " s") return {};
    step.tenths = whole * 10 + tenth;
    return step;
}

TEST(Stress, ShowsEachStepWithTheSecondsItHasRun) {
    using Clock = std::chrono::steady_clock;
    const Terminal t = terminal(200);
    const Clock::time_point started = Clock::now();
    Running r = launch({{"real", "pi", "--terms", "10000000", "--only-terms"}, -1, t.side});
    close(t.side);
    std::thread drain([&] {
        char buffer[65536];
        while (read(r.out, buffer, sizeof buffer) > 0) {
        }
    });
    std::vector<PiStep> steps; // each with the last seconds it showed
    long before = 0;           // the tenths of the steps done, each at least its last shown
    bool ball_grew = false;
    std::string shown;
    std::size_t from = 0; // the start of the first line not read
    bool strange = false;
    while (!strange && (steps.empty() || !steps.back().certifying)) {
        const std::string more = read_some(t.control, 1, std::chrono::seconds(60));
        if (more.empty()) break;
        const long waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count() /
            100;
        shown += more;
        // Each line whole: from one '\r' to the "\x1b[K" before the next.
        for (std::size_t end; (end = shown.find("\x1b[K", from)) != std::string::npos;
             from = end + 3) {
            const std::string line = shown.substr(from, end - from);
            // The first 16384 terms go out before the ball, counted: the watch's thread may
            // draw that count first when it starts late.
            if (line == "\r" ||
                (line.starts_with("\rcontfrac: ") && line.ends_with(" terms of pi")))
                continue;
            const std::optional<PiStep> step = pi_step(line);
            if (!step) {
                ADD_FAILURE() << "not a step of pi: " << line;
                strange = true;
                break;
            }
            const auto [certifying, tenths] = *step;
            if (steps.empty() || steps.back().certifying != certifying) {
                if (!steps.empty()) before += steps.back().tenths;
                steps.push_back({certifying, 0});
            }
            EXPECT_GE(tenths, steps.back().tenths) << line;
            steps.back().tenths = tenths;
            EXPECT_LE(before + tenths, waited) << line;
            if (!certifying && tenths > 0) ball_grew = true;
        }
    }
    kill(r.pid, SIGTERM);
    read_all(t.control);
    close(t.control);
    const int status = reap(r.pid).status;
    EXPECT_TRUE(status == 128 + SIGTERM || status == 0) << status;
    drain.join();
    close(r.out);
    ASSERT_EQ(steps.size(), 2U) << shown;
    EXPECT_FALSE(steps[0].certifying);
    EXPECT_TRUE(ball_grew) << "the ball's seconds never grew: " << shown;
}

// CONTFRAC_PROGRESS_DELAY holds the first line back: work shorter than it shows nothing.
TEST(Stress, HoldsProgressBackForItsDelay) {
    ASSERT_EQ(setenv("CONTFRAC_PROGRESS_DELAY", "60000", 1), 0);
    const Terminal t = terminal(80);
    const Result r = run({{"real", "pi", "--terms", "1000000", "--only-terms"}, -1, t.side});
    ASSERT_EQ(setenv("CONTFRAC_PROGRESS_DELAY", "0", 1), 0);
    close(t.side);
    const std::string shown = read_all(t.control);
    close(t.control);
    EXPECT_EQ(r.ended.status, 0);
    EXPECT_EQ(shown, "");
}

// Standard output on the same terminal: no progress mixes into the answer.
TEST(Stress, ShowsNoProgressOnTheTerminalOfTheAnswers) {
    const Terminal shared = terminal(80);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(shared.side, 1);
        dup2(shared.side, 2);
        execl(CONTFRAC_COMMAND, CONTFRAC_COMMAND, "sqrt", "10000000001011", nullptr);
        _exit(127);
    }
    close(shared.side);
    const std::string shown = read_all(shared.control);
    close(shared.control);
    EXPECT_EQ(reap(pid).status, 0);
    EXPECT_EQ(shown.find("contfrac"), std::string::npos);
    EXPECT_EQ(process::tail(shown, 14), ")  T=4880654\r\n"); // the terminal's newline
}

// SIGINT and SIGTERM clear the line before the command ends by them, once the parts of each
// row have been shown in turn: for real, the ball of a million terms of pi drawn by a thread of
// its own, then the count of the convergents, which would go on for days.
TEST(Stress, ClearsProgressOnInterrupt) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> parts;
    } cases[] = {
        {{"pell", "2..3000000"}, {"answers of pell"}},
        {{"real", "pi", "--terms", "1000000"},
         {"contfrac: pi at 3500256 bits, try 1", " convergents of pi"}},
    };
    for (const auto& c : cases)
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(joined(c.args) + ", signal " + std::to_string(signal));
            const Terminal t = terminal(80);
            Running r = launch({c.args, -1, t.side});
            close(t.side);
            std::string shown;
            std::thread drain([&] { // the answers, as long as they come
                char buffer[65536];
                while (read(r.out, buffer, sizeof buffer) > 0) {
                }
            });
            std::size_t from = 0;
            for (const std::string& part : c.parts) {
                while (shown.find(part, from) == std::string::npos) {
                    const std::string more = read_some(t.control, 1, std::chrono::seconds(60));
                    if (more.empty()) break;
                    shown += more;
                }
                EXPECT_NE(shown.find(part, from), std::string::npos) << part;
                from = std::min(shown.find(part, from), shown.size());
            }
            kill(r.pid, signal);
            shown += read_all(t.control);
            close(t.control);
            EXPECT_EQ(reap(r.pid).status, 128 + signal);
            drain.join();
            close(r.out);
            EXPECT_EQ(process::tail(shown, 4), "\r\x1b[K");
        }
}

} // namespace
