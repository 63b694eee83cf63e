#include "command/progress.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace contfrac {
namespace {

constexpr auto interval = std::chrono::milliseconds(200);
constexpr char clear_line[] = "\r\x1b[K";

// The wait before a watch's first line: CONTFRAC_PROGRESS_DELAY milliseconds (0 to 60000),
// else the interval.  At 0 every step is drawn as it begins, however quick the work: tests
// see each line whatever the machine's speed.
std::chrono::milliseconds first_delay() {
    static const std::chrono::milliseconds delay = [] {
        const char* text = std::getenv("CONTFRAC_PROGRESS_DELAY");
        if (text == nullptr || *text < '0' || *text > '9') return interval;
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        if (*end != '\0' || value > 60000) return interval;
        return std::chrono::milliseconds(value);
    }();
    return delay;
}

std::mutex line_mutex;
std::atomic<bool> line_shown{false};
std::chrono::steady_clock::time_point last_shown;

// A signal's handler takes no lock: it silences the line, then waits for a line being written
// by another thread to be done before it clears it.  Either the writer sees the silence or the
// handler sees the writer (both sequentially consistent), so no line is written after the
// clear.
std::atomic<bool> silenced{false};
std::atomic<pid_t> writer{0};

void write_all(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0) return; // progress is worth no error
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A terminal on standard error, and standard output elsewhere: the line would mix into the
// answers on the same terminal.  CONTFRAC_PROGRESS=1 draws it whatever standard error is: the
// server reads it from a pipe and passes it on to the page.
bool wanted() {
    static const bool shown = [] {
        const char* forced = std::getenv("CONTFRAC_PROGRESS");
        if (forced != nullptr && std::string_view(forced) == "1") return true;
        if (::isatty(STDERR_FILENO) != 1) return false;
        struct stat out {};
        struct stat err {};
        if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return true;
        return !(S_ISCHR(out.st_mode) && out.st_rdev == err.st_rdev);
    }();
    return shown;
}

// The terminal's width, else COLUMNS, else 80.
std::size_t width() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(columns, &end, 10);
        if (end != columns && *end == '\0' && value > 0 && value < 10000) return value;
    }
    return 80;
}

// Clears the line, then ends as the signal would have: the shell sees 128 + its number.
extern "C" void on_signal(int signal) {
    end_progress_now();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void catch_signals() {
    static const bool caught = [] {
        for (const int signal : {SIGINT, SIGTERM})
            std::signal(signal, on_signal);
        return true;
    }();
    (void)caught;
}

// Draws "contfrac: " and text, cut to the terminal's width; line_mutex is held.
void draw(std::string_view text) {
    last_shown = std::chrono::steady_clock::now();
    // One column short of the width: a character in the last one may wrap the line.
    std::string line = "\rcontfrac: ";
    line += text;
    const std::size_t columns = width() - 1;
    if (line.size() - 1 > columns) line.resize(columns + 1);
    line += "\x1b[K";
    writer = ::gettid();
    if (!silenced) {
        line_shown = true;
        write_all(line);
    }
    writer = 0;
}

void clear() {
    if (line_shown.exchange(false)) write_all(clear_line);
}

} // namespace

std::string seconds_text(std::chrono::steady_clock::duration elapsed) {
    const auto tenths =
        std::max<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 0) /
        100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// What the watch shows, under its mutex; the thread draws it each interval until stop.  Lines
// are drawn under the mutex, so that they reach the terminal in the order of the steps.
struct WatchState {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::string text;
    bool counting = false; // text follows count, else the seconds since follow text
    std::uint64_t count = 0;
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point since;
    std::thread thread;
};

namespace {

// The watch's line; its mutex is held.
std::string watch_line(const WatchState& s) {
    return s.counting ? std::to_string(s.count) + " " + s.text
                      : s.text + ", " + seconds_text(std::chrono::steady_clock::now() - s.since);
}

// Draws the watch's line; its mutex is held, and is taken before line_mutex everywhere.
void draw_watch(const WatchState& s) {
    if (s.text.empty()) return;
    const std::string line = watch_line(s);
    catch_signals();
    const std::lock_guard line_lock(line_mutex);
    draw(line);
}

void watch_loop(WatchState& s) {
    std::unique_lock lock(s.mutex);
    if (s.wake.wait_for(lock, first_delay(), [&] { return s.stop; })) return;
    do
        draw_watch(s);
    while (!s.wake.wait_for(lock, interval, [&] { return s.stop; }));
}

} // namespace

ProgressWatch::ProgressWatch() {
    if (!wanted()) return;
    state = std::make_unique<WatchState>();
    try {
        state->thread = std::thread(watch_loop, std::ref(*state));
    } catch (const std::system_error&) { // no room for a thread: progress is worth no error
        state.reset();
    }
}

ProgressWatch::~ProgressWatch() {
    if (!state) return;
    {
        const std::lock_guard lock(state->mutex);
        state->stop = true;
    }
    state->wake.notify_one();
    state->thread.join();
    end_progress();
}

// A step is drawn as it begins once the first delay is over: its line would otherwise wait for
// the next interval, and a step shorter than one would never be seen.
void watch_step(ProgressWatch& watch, std::string text) {
    if (!watch.state) return;
    WatchState& s = *watch.state;
    const std::lock_guard lock(s.mutex);
    s.text = std::move(text);
    s.counting = false;
    s.since = std::chrono::steady_clock::now();
    if (s.since - s.begun >= first_delay()) draw_watch(s);
}

void watch_count(ProgressWatch& watch, std::string_view what, std::uint64_t count) {
    if (!watch.state) return;
    WatchState& s = *watch.state;
    const std::lock_guard lock(s.mutex);
    if (!s.counting || s.text != what) {
        s.text = what;
        s.counting = true;
    }
    s.count = count;
}

Progress watched_count(ProgressWatch& watch, std::string what) {
    if (!watch.state) return {};
    return
        [&watch, what = std::move(what)](std::uint64_t count) { watch_count(watch, what, count); };
}

StepReport watched_steps(ProgressWatch& watch, std::string label) {
    if (!watch.state) return {};
    // The subject of the ball steps: the label, or the root being refined.
    auto subject = std::make_shared<std::string>(label);
    return [&watch, label = std::move(label), subject](const WorkStep& step) {
        switch (step.kind) {
        case StepKind::ball:
        case StepKind::ball_terms:
            watch_step(watch, *subject + " at " + std::to_string(step.bits) + " bits, try " +
                                  std::to_string(step.attempt) +
                                  (step.kind == StepKind::ball_terms ? ", certifying" : ""));
            return;
        case StepKind::isolation:
            watch_step(watch, "isolating the roots of " + label);
            return;
        case StepKind::root:
            *subject = "root " + std::to_string(step.count) + "/" + std::to_string(step.total) +
                       " of " + label;
            watch_step(watch, *subject);
            return;
        }
    };
}

bool progress_due() {
    if (!wanted()) return false;
    const std::lock_guard lock(line_mutex);
    return !line_shown || std::chrono::steady_clock::now() - last_shown >= interval;
}

void show_progress(std::string_view text) {
    if (!wanted()) return;
    catch_signals();
    const std::lock_guard lock(line_mutex);
    if (line_shown && std::chrono::steady_clock::now() - last_shown < interval) return;
    draw(text);
}

Progress counted_progress(std::string what) {
    if (!wanted()) return {};
    return [what = std::move(what)](std::uint64_t count) {
        if (progress_due()) show_progress(std::to_string(count) + " " + what);
    };
}

Progress counted_progress(std::string_view what, const Integer& n) {
    if (!wanted()) return {};
    return counted_progress(std::string(what) + n.get_str());
}

void end_progress() {
    const std::lock_guard lock(line_mutex);
    clear();
}

void end_progress_now() {
    silenced = true;
    const pid_t self = ::gettid();
    for (pid_t other = writer; other != 0 && other != self; other = writer) {
    }
    clear();
}

} // namespace contfrac
