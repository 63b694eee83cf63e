/*
 * Hands out the operands of a command one at a time, with the words of a stream in place of the
 * "-" or "@FILE" that names it. The position is kept between calls: an open reader is emptied
 * first, then the next typed text is taken. Words are cut from a fixed block that is refilled only
 * when it runs out, so an input of any length needs little memory.
 */
#include "command/operands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace contfrac {
namespace {

// The white space of the C locale, as isspace has it.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the next block; false at the end of the input.
bool refill(WordReader& reader) {
    if (reader.at_end) return false;
    for (;;) {
        const ssize_t got = ::read(reader.fd, reader.buffer.data(), reader.buffer.size());
        // A signal can interrupt a read before it delivers anything; that is no error, so the read
        // is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw UsageError{"cannot read " + reader.name + ": " + std::strerror(errno)};
        reader.begin = 0;
        reader.end = static_cast<std::size_t>(got);
        // Only a read of zero bytes marks the end; a short one does not. Once it is set, no
        // further read is made, so a terminal is not asked twice for its end of input.
        reader.at_end = got == 0;
        return got > 0;
    }
}

std::unique_ptr<WordReader> open_stream(const std::string& text) {
    if (text == "-") return word_reader(STDIN_FILENO, "standard input", false);
    const std::string path = text.substr(1);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UsageError{"cannot open '" + path + "': " + std::strerror(errno)};
    return word_reader(fd, "'" + path + "'", true);
}

} // namespace

bool is_stream_operand(const std::string& text) {
    return text == "-" || (text.size() > 1 && text.front() == '@');
}

WordReader::~WordReader() {
    if (owned && fd >= 0) ::close(fd);
}

std::unique_ptr<WordReader> word_reader(int fd, std::string name, bool owned, std::size_t block) {
    auto reader = std::make_unique<WordReader>();
    reader->fd = fd;
    reader->name = std::move(name);
    reader->owned = owned;
    // A read into an empty buffer would return 0, which refill takes for the end of the input.
    reader->buffer.resize(std::max<std::size_t>(block, 1));
    return reader;
}

bool next_word(WordReader& reader, std::string& word) {
    word.clear();
    // The white space before the word.
    for (;;) {
        while (reader.begin < reader.end && is_space(reader.buffer[reader.begin]))
            ++reader.begin;
        if (reader.begin < reader.end) break;
        if (!refill(reader)) return false;
    }
    // The word, possibly across several blocks.
    for (;;) {
        const char* data = reader.buffer.data();
        const char* stop = std::find_if(data + reader.begin, data + reader.end, is_space);
        // Copied out before refill overwrites the block: "12" at the end of one block and "34 " at
        // the start of the next give "1234".
        word.append(data + reader.begin, stop);
        reader.begin = static_cast<std::size_t>(stop - data);
        // A refill that finds the end still leaves a whole word, so the last one needs no white
        // space after it.
        if (reader.begin < reader.end || !refill(reader)) break;
    }
    ++reader.count;
    return true;
}

Operands open_operands(std::vector<std::string> texts) {
    Operands operands;
    operands.texts = std::move(texts);
    // Files are opened again when reached; opening each now finds a missing one early.
    for (const std::string& text : operands.texts)
        if (is_stream_operand(text) && text != "-") open_stream(text);
    return operands;
}

bool all_typed(const Operands& operands) {
    return std::none_of(operands.texts.begin(), operands.texts.end(), is_stream_operand);
}

bool next_operand(Operands& operands, std::string& text) {
    for (;;) {
        if (operands.reader) {
            if (next_word(*operands.reader, text)) return true;
            // Destroying the reader closes an owned file. The loop then goes on to the next text,
            // so an empty file adds no operand.
            operands.reader.reset();
        }
        if (operands.next == operands.texts.size()) return false;
        const std::string& typed = operands.texts[operands.next++];
        if (is_stream_operand(typed)) {
            operands.reader = open_stream(typed);
            continue;
        }
        text = typed;
        return true;
    }
}

bool operands_wait(const Operands& operands) {
    const WordReader* reader = operands.reader.get();
    if (reader == nullptr || reader->at_end) return false;
    const char* data = reader->buffer.data();
    return std::all_of(data + reader->begin, data + reader->end, is_space);
}

std::string operand_place(const Operands& operands) {
    // The reader outlives its last word until the following next_operand, so the place of that
    // word can still be told.
    if (!operands.reader) return {};
    return "operand " + std::to_string(operands.reader->count) + " of " + operands.reader->name;
}

} // namespace contfrac
