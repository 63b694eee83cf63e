#pragma once

// The console frame that every program of the suite ends with.

#include <cstdio>

namespace contfrac {

// Writes text and one newline, as puts does, to any stream.
void put_line(std::FILE* out, const char* text);

// Flushes standard output, so that all of it shows while the program waits, then reads one
// character and ignores it; end of input or a closed standard input returns at once.
void wait_for_key();

// Flushes and closes standard output.  Returns the exit status: 0, or 1 after printing
// "<program>: write error: <reason>" on standard error when any write to it failed.
int close_stdout(const char* program);

// The end of every program's main: wait_for_key, then close_stdout.  Returns its status.
int finish(const char* program);

} // namespace contfrac
