#pragma once
// Reading the text sources of the data files: lines, words, numbers and the
// one way every fault is reported ("path:line: reason").
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace mkdata {

// A fault in a source; what() is "path:line: reason".
class Fault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SourceLine {
    int number;        // 1-based
    std::string text;  // without the line end or trailing blanks
};

struct Source {
    std::string name;  // the path as it appears in messages
    std::vector<SourceLine> lines;
};

// Reads a whole source; a missing or unreadable file is a fault at its line 1.
Source ReadSource(const std::filesystem::path& path);

[[noreturn]] void Fail(const Source& source, int line, const std::string& reason);

// The number of the last line, where faults about things never given are told.
int LastLine(const Source& source);

// Walks a source from the top. Directives skip blank lines and comment lines
// (first non-blank character '#') and lose any trailing " # comment"; rows
// (the lines of a grid) are taken as they stand, since '#' may be a pixel.
struct Cursor {
    const Source* source;
    size_t next = 0;
};

bool NextDirective(Cursor& cursor, SourceLine& directive);

// The next raw line of a grid begun at `owner`; a fault if the file ends first.
const SourceLine& NextRow(Cursor& cursor, const SourceLine& owner, int rowsRead, int rowsWanted);

std::vector<std::string> SplitWords(const std::string& text);

// Decimal or 0x hexadecimal, nothing else.
bool ParseNumber(const std::string& word, int& value);

// "A" or "A..B"; a single number gives first == last.
bool ParseRange(const std::string& word, int& first, int& last);

std::string Hex(int value);

}  // namespace mkdata
