// contfrac: the suite's exercises for any number, exact at any size.

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "command/command.hpp"
#include "command/progress.hpp"
#include "engine/integers/memory.hpp"

namespace {

// An exception no one caught, on a thread of the engine: out of memory is still reported as
// such, with the answers already written left as they are.
[[noreturn]] void on_terminate() {
    bool memory = false;
    if (const std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            memory = true;
        } catch (const std::system_error& e) { // a thread without room for its stack
            memory = e.code() == std::errc::resource_unavailable_try_again;
        } catch (...) {
        }
    }
    if (!memory) {
        contfrac::end_progress_now();
        std::abort();
    }
    contfrac::exit_out_of_memory();
}

} // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Blocks of a megabyte or more are mapped and given back when freed.  Otherwise glibc
    // raises that threshold as the big products free their scratch, and keeps the memory in
    // the heap of every thread that multiplied: a half more peak memory for one large answer.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Each thread's heap reserves 64 MiB of address space however little it holds: under
    // RLIMIT_AS, 15 threads' heaps took a gigabyte, and 10^5 terms of pi, 25 MB, failed under
    // 800 MB.  The heaps are as many as fit in an eighth of the limit, the main one at least;
    // the threads beyond share them.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX,
                static_cast<int>(std::clamp<rlim_t>(limit.rlim_cur / 8 / (64 << 20), 1, 64)));
#endif
    contfrac::install_allocators(contfrac::end_progress_now);
    std::set_terminate(on_terminate);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = contfrac::run_contfrac(args, STDOUT_FILENO);
    contfrac::end_progress();
    return status;
}
