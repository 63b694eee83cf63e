// contfrac: the suite's exercises for any number, exact at any size.

#include <string>
#include <vector>

#include <unistd.h>

#include "command/command.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return contfrac::run_contfrac(args, STDOUT_FILENO);
}
