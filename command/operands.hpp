#pragma once

// Operands read as a stream of whitespace-separated words: "-" for standard input, "@FILE"
// for a file, each word counted so that a bad one is named by its position.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command/arguments.hpp"

namespace contfrac {

// Words read from a file descriptor through a buffer of a fixed size, one word a call.
struct WordReader {
    int fd = -1;
    std::string name;      // for messages: "standard input" or "'FILE'"
    std::string buffer;    // its size is the block read at once
    std::size_t begin = 0; // buffer[begin, end) is read and not yet taken
    std::size_t end = 0;
    bool at_end = false;
    std::uint64_t count = 0; // words taken so far
    bool owned = false;      // fd is closed with the reader

    WordReader() = default;
    WordReader(const WordReader&) = delete;
    WordReader& operator=(const WordReader&) = delete;
    ~WordReader();
};

// The next word into word: false once the input is exhausted.  A read error is a UsageError
// naming the input.
bool next_word(WordReader& reader, std::string& word);

// The operands of a command line in order, with "-" and "@FILE" read as they are needed.
struct Operands {
    std::vector<std::string> texts;     // as typed
    std::size_t next = 0;               // the next text to take
    std::unique_ptr<WordReader> reader; // while a "-" or "@FILE" is being read
};

// Operands over texts; the files named are opened now, so that a missing one is a usage
// error before any output.
Operands open_operands(std::vector<std::string> texts);

// Whether text is "-" or "@FILE".
bool is_stream_operand(const std::string& text);

// Whether the operands are texts alone, without "-" or "@FILE".
bool all_typed(const Operands& operands);

// The next operand into text: false after the last.
bool next_operand(Operands& operands, std::string& text);

// Whether the next operand would wait for a read: nothing but white space left of the
// stream's last block.
bool operands_wait(const Operands& operands);

// Where the operand last taken came from, for a word read from a stream: "operand 12 of
// standard input"; empty for a typed one.
std::string operand_place(const Operands& operands);

// Calls parse(text) on the next operand; a UsageError it throws is prefixed by where.
template <class Parse>
bool next_parsed(Operands& operands, Parse&& parse);

// The block read at once by default.
inline constexpr std::size_t word_block = std::size_t{1} << 16;

// A reader of fd in blocks of block bytes (at least 1); owned: fd is closed with it.
std::unique_ptr<WordReader> word_reader(int fd, std::string name, bool owned,
                                        std::size_t block = word_block);

template <class Parse>
bool next_parsed(Operands& operands, Parse&& parse) {
    thread_local std::string text; // its room kept from word to word
    if (!next_operand(operands, text)) return false;
    try {
        parse(text);
    } catch (const UsageError& e) {
        const std::string place = operand_place(operands);
        if (place.empty()) throw;
        throw UsageError{place + ": " + e.message};
    }
    return true;
}

} // namespace contfrac
