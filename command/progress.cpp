#include "command/progress.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include <unistd.h>

namespace contfrac {
namespace {

std::mutex line_mutex;
bool line_shown = false;
std::chrono::steady_clock::time_point last_shown;

} // namespace

Progress terminal_progress(const Integer& n) {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (!terminal) return {};
    return [label = "sqrt(" + n.get_str() + ")"](std::uint64_t terms) {
        const std::lock_guard lock(line_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (line_shown && now - last_shown < std::chrono::milliseconds(200)) return;
        last_shown = now;
        line_shown = true;
        std::fprintf(stderr, "\rcontfrac: %s: %llu terms\x1b[K", label.c_str(),
                     static_cast<unsigned long long>(terms));
        std::fflush(stderr);
    };
}

void end_progress() {
    const std::lock_guard lock(line_mutex);
    if (!line_shown) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    line_shown = false;
}

} // namespace contfrac
