#pragma once

// The contfrac command run as a user runs it, and tables of the texts it must print.
// CONTFRAC_COMMAND is the path of the built command.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/process.hpp"

namespace command_cases {

// The argument vector of contfrac with args.
inline std::vector<std::string> command_line(const std::vector<std::string>& args) {
    std::vector<std::string> argv{CONTFRAC_COMMAND};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// contfrac with args, standard input at end of file, standard output to a pipe or elsewhere.
inline process::Child start(const std::vector<std::string>& args,
                            process::Output output = process::Output::pipe) {
    return process::start(command_line(args), process::Input::end_of_file, output);
}

inline process::Finished run(const std::vector<std::string>& args,
                             process::Output output = process::Output::pipe) {
    process::Child child = start(args, output);
    return process::finish(child);
}

// The command line as a shell would take it, to name a row.
inline std::string joined(const std::vector<std::string>& args) {
    std::string s = "contfrac";
    for (const std::string& a : args)
        s += " '" + a + "'";
    return s;
}

struct TextCase {
    std::vector<std::string> args;
    std::string text;
};

// Each command line prints exactly its text, with status 0 and nothing on standard error.
inline void expect_texts(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const process::Finished f = run(c.args);
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.err, "");
        EXPECT_EQ(f.out, c.text);
    }
}

} // namespace command_cases
