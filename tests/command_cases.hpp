#pragma once

// The contfrac command run as a user runs it, and tables of the texts it must print.
// CONTFRAC_COMMAND is the path of the built command.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/process.hpp"

namespace command_cases {

inline process::Finished run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{CONTFRAC_COMMAND};
    argv.insert(argv.end(), args.begin(), args.end());
    process::Child child = process::start(argv, process::Input::end_of_file, process::Output::pipe);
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
