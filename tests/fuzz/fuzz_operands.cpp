// The operand reader of the command: the words of a stream, split at the white space of the C
// locale whatever the block size, each read as a radicand that prints back and reads again to
// the same, or refused by a usage error that names its position.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "command/arguments.hpp"
#include "command/operands.hpp"

namespace {

// The words, split the plain way.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

int file_of(const std::string& text) {
    const int fd = memfd_create("operands", 0);
    if (fd < 0) std::abort();
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
    return fd;
}

std::string printed(const contfrac::Span& span) {
    if (span.first == span.last) return span.first.get_str();
    return span.first.get_str() + ".." + span.last.get_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t block = data[0] % 17 + 1; // tiny blocks split words and white space
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> expected = split(text);

    // The words alone, through blocks of every small size.
    {
        const auto reader = contfrac::word_reader(file_of(text), "fuzz", true, block);
        std::string word;
        std::size_t count = 0;
        while (contfrac::next_word(*reader, word)) {
            if (count >= expected.size() || word != expected[count]) std::abort();
            ++count;
        }
        if (count != expected.size() || reader->count != count) std::abort();
    }

    // The same as "@FILE" operands read as radicands.
    const int fd = file_of(text);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    contfrac::Operands operands = contfrac::open_operands({"@" + path});
    std::size_t position = 0;
    for (;;) {
        contfrac::Span span;
        try {
            if (!contfrac::next_parsed(
                    operands, [&span](const std::string& t) { span = contfrac::parse_span(t); }))
                break;
        } catch (const contfrac::UsageError& e) {
            const std::string where =
                "operand " + std::to_string(position + 1) + " of '" + path + "': ";
            if (e.message.rfind(where, 0) != 0) std::abort();
            break;
        }
        if (position >= expected.size()) std::abort();
        const contfrac::Span again = contfrac::parse_span(printed(span));
        if (again.first != span.first || again.last != span.last) std::abort();
        ++position;
    }
    operands.reader.reset();
    ::close(fd);
    return 0;
}
