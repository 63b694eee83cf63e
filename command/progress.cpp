#include "command/progress.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace contfrac {
namespace {

constexpr auto interval = std::chrono::milliseconds(200);
constexpr char clear_line[] = "\r\x1b[K";

std::mutex line_mutex;
std::atomic<bool> line_shown{false};
std::chrono::steady_clock::time_point last_shown;

void write_all(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0) return; // progress is worth no error
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A terminal on standard error, and standard output elsewhere: the line would mix into the
// answers on the same terminal.
bool wanted() {
    static const bool shown = [] {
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

} // namespace

bool progress_due() {
    if (!wanted()) return false;
    const std::lock_guard lock(line_mutex);
    return !line_shown || std::chrono::steady_clock::now() - last_shown >= interval;
}

void show_progress(std::string_view text) {
    if (!wanted()) return;
    catch_signals();
    const std::lock_guard lock(line_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (line_shown && now - last_shown < interval) return;
    last_shown = now;
    // One column short of the width: a character in the last one may wrap the line.
    std::string line = "\rcontfrac: ";
    line += text;
    const std::size_t columns = width() - 1;
    if (line.size() - 1 > columns) line.resize(columns + 1);
    line += "\x1b[K";
    line_shown = true;
    write_all(line);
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
    end_progress_now();
}

void end_progress_now() {
    if (line_shown.exchange(false)) write_all(clear_line);
}

} // namespace contfrac
