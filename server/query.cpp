/*
 * Splits a raw query into decoded key and value pairs, then turns those pairs into the argument
 * list of one subcommand. The first step judges nothing; the second checks each pair in turn and
 * stops at the first it refuses, giving back a message and no arguments. Both share
 * max_query_parameters: the splitter may go one past it, and that extra pair is how the second
 * step knows the query was too long.
 */
#include "server/query.hpp"

#include <algorithm>
#include <utility>

namespace contfrac {
namespace {

// As the command quotes an argument: a long one cut, so that the message stays one line.
std::string quoted(const std::string& text) {
    // Counts bytes between the quotes: a text of 60 is shown whole, one of 61 as its first 57 and
    // "...", again 60.
    constexpr std::size_t shown = 60;
    if (text.size() <= shown) return "'" + text + "'";
    return "'" + text.substr(0, shown - 3) + "...'";
}

// Leaves args empty, which is what marks a refusal; an accepted line holds at least the
// subcommand's name.
QueryArguments refused(std::string why) {
    return {{}, std::move(why)};
}

// Empty when the option takes the value, else why it is refused: --kind takes a name of
// served_kinds alone.
std::string choice_refused(const std::string& key, const std::string& value) {
    if (key != "kind") return {};
    std::string names;
    for (const char* name : served_kinds) {
        if (value == name) return {};
        // The list is complete only when no name matched, so the message can name every choice.
        names += names.empty() ? name : std::string(", ") + name;
    }
    return "option --kind takes one of " + names + ": " + quoted(value);
}

// The pointer is into sub.options and holds only while that vector lives unchanged. Names must
// match in full: no abbreviation is recognised.
const ServedOption* option_named(const ServedSubcommand& sub, const std::string& name) {
    for (const ServedOption& option : sub.options)
        if (option.name == name) return &option;
    return nullptr;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XY" is the byte XY, "+" a space; a '%' without two hex digits stands for itself.
std::string decoded(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // Only a literal '+' becomes a space; "%2B" takes the next branch and yields a '+'
            // that is not looked at again.
            s += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            s += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            // Skips the two digits, the loop's own step the '%': "%41" gives "A", while "%4" at
            // the end, too short for the test, is copied as it stands.
            i += 2;
        } else {
            s += text[i];
        }
    }
    return s;
}

} // namespace

std::vector<std::pair<std::string, std::string>> query_parameters(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> parameters;
    // With 1024 pairs stored the loop still runs once more, so an overlong query ends at 1025 and
    // the rest is never decoded.
    while (!query.empty() && parameters.size() <= max_query_parameters) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (piece.empty()) continue;
        // Split before decoding, so an encoded '&' or '=' stays within its key or value. Only the
        // first '=' divides: "a=b=c" is key "a", value "b=c".
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            parameters.emplace_back(decoded(piece), std::string{});
        else
            parameters.emplace_back(decoded(piece.substr(0, equals)),
                                    decoded(piece.substr(equals + 1)));
    }
    return parameters;
}

QueryArguments query_arguments(const ServedSubcommand& sub,
                               const std::vector<std::pair<std::string, std::string>>& parameters,
                               const std::string& jobs) {
    if (parameters.size() > max_query_parameters)
        return refused("too many parameters: more than " + std::to_string(max_query_parameters));
    std::vector<std::string> options;
    std::vector<std::string> operands;
    for (const auto& [key, value] : parameters) {
        // execve takes each argument up to its first NUL: the rest would be lost unseen.
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            return refused("a NUL byte in parameter " + quoted(key));
        if (key == "arg") {
            // The command would read standard input or the file named: the server reads
            // neither.
            if (value == "-") return refused("operand '-' (standard input) is not served");
            // Only a lone "-" or a leading '@' is refused; a negative number such as "-3" passes,
            // since operands go after "--".
            if (value.starts_with("@"))
                return refused("operand " + quoted(value) + " (a file) is not served");
            operands.push_back(value);
            continue;
        }
        // Comes before the lookup because sub.options leaves these names out: they would otherwise
        // be reported as unknown.
        if (std::find(std::begin(server_options), std::end(server_options), key) !=
            std::end(server_options))
            return refused("option --" + key + " is set by the server");
        const ServedOption* option = option_named(sub, key);
        if (option == nullptr) return refused("unknown option: " + quoted("--" + key));
        if (std::string why = choice_refused(key, value); !why.empty()) return refused(why);
        if (!option->flag) {
            std::string option_line = "--" + key;
            option_line += '=';
            option_line += value;
            options.push_back(std::move(option_line));
        } else if (value == "1" || value == "true") {
            // A flag goes out bare, without '='. 0 or false adds nothing, and an empty value is
            // refused below.
            options.push_back("--" + key);
        } else if (value != "0" && value != "false") {
            return refused("option --" + key +
                           " takes 1 or true (0 or false: not given): " + quoted(value));
        }
    }
    // Options and operands were gathered apart, so they may be mixed in the query: for a
    // subcommand "value" that takes kind and jobs, arg=1&kind=nearest&arg=2 with jobs "4" gives
    // value --kind=nearest --jobs=4 --json -- 1 2.
    QueryArguments line;
    line.args.push_back(sub.name);
    line.args.insert(line.args.end(), options.begin(), options.end());
    if (sub.takes_jobs && !jobs.empty()) line.args.push_back("--jobs=" + jobs);
    line.args.emplace_back("--json");
    line.args.emplace_back("--");
    line.args.insert(line.args.end(), operands.begin(), operands.end());
    return line;
}

} // namespace contfrac
