#include "programs/console.hpp"

#include <cerrno>
#include <cstring>

namespace contfrac {
namespace {

// The reason of the first failed write to standard output.  glibc drops the buffer when a
// flush fails, so a later flush succeeds and would hide it.
int write_errno = 0;

void note_write_error() {
    if (write_errno == 0) write_errno = errno != 0 ? errno : EIO;
}

} // namespace

void put_line(std::FILE* out, const char* text) {
    std::fputs(text, out);
    std::fputc('\n', out);
}

void wait_for_key() {
    if (std::fflush(stdout) != 0) note_write_error();
    (void)std::getchar();
}

int close_stdout(const char* program) {
    // The error flag also covers a write that failed while printing, before any flush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) note_write_error();
    if (std::fclose(stdout) != 0) note_write_error();
    if (write_errno == 0) return 0;
    std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(write_errno));
    return 1;
}

int finish(const char* program) {
    wait_for_key();
    return close_stdout(program);
}

} // namespace contfrac
