// contfrac: the suite's exercises for any number, exact at any size.

#include <string>
#include <vector>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "command/command.hpp"

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Blocks of a megabyte or more are mapped and given back when freed.  Otherwise glibc
    // raises that threshold as the big products free their scratch, and keeps the memory in
    // the heap of every thread that multiplied: a half more peak memory for one large answer.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return contfrac::run_contfrac(args, STDOUT_FILENO);
}
