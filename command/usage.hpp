#pragma once

// The shape of a command line, checked in our words against what the subcommands declare,
// before CLI11 reads it: the subcommand, each option known and given its value (or none, for
// a flag), and the number of operands.  CLI11 then reads a plain form of the same line, in
// which no value can be taken for an option, split at commas or converted by CLI11's rules.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace contfrac {

// The arguments to hand CLI11 (in order, not reversed), or a UsageError naming what is wrong.
// A line asking for --help or --version comes back as that request alone.
std::vector<std::string> checked_arguments(CLI::App& app, const std::vector<std::string>& args);

// Our words for an error CLI11 still raises; never CLI11's.
std::string parse_error_message(const CLI::ParseError& error);

} // namespace contfrac
