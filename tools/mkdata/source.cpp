/*
 * Turns a text file into numbered lines and hands them out through a cursor that two readers
 * share: one skips blanks and comments, the other takes the next line as it stands. Because both
 * move the same position, a caller can read a directive and then the grid rows straight below it.
 * The word and number parsers answer bad input with false and leave the wording to the caller,
 * while a missing file or a short grid throws a Fault.
 */
#include "source.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace mkdata {

static std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
    return text;
}

Source ReadSource(const std::filesystem::path& path) {
    Source source;
    source.name = path.string();
    // Binary mode may leave a carriage return at the end of a line, which TrimRight takes off with
    // the blanks.
    std::ifstream file(path, std::ios::binary);
    if (!file) Fail(source, 1, "cannot read the file (is it missing?)");
    std::string text;
    int number = 0;
    while (std::getline(file, text)) source.lines.push_back({++number, TrimRight(text)});
    // The loop also ends at a plain end of file, so only bad() tells a real read error, placed at
    // the line after the last one read.
    if (file.bad()) Fail(source, number + 1, "read error");
    return source;
}

void Fail(const Source& source, int line, const std::string& reason) {
    throw Fault(source.name + ":" + std::to_string(line) + ": " + reason);
}

// An empty file has no last line, so 1 keeps the message in its usual form.
int LastLine(const Source& source) { return source.lines.empty() ? 1 : source.lines.back().number; }

// Everything from a '#' that starts a word is comment.
static std::string StripComment(const std::string& text) {
    // "image 3 # left" becomes "image 3", while the '#' in "a#b" follows no blank and stays.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
            return TrimRight(text.substr(0, i));
        }
    }
    return text;
}

bool NextDirective(Cursor& cursor, SourceLine& directive) {
    const std::vector<SourceLine>& lines = cursor.source->lines;
    while (cursor.next < lines.size()) {
        const SourceLine& line = lines[cursor.next++];
        std::string text = StripComment(line.text);
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        // Leading blanks are kept and the original line number goes with the stripped text.
        directive = {line.number, text};
        return true;
    }
    return false;
}

// The fault names the line that began the grid. The returned reference points into the source's
// own lines, so it holds only while those are unchanged.
const SourceLine& NextRow(Cursor& cursor, const SourceLine& owner, int rowsRead, int rowsWanted) {
    if (cursor.next >= cursor.source->lines.size()) {
        Fail(*cursor.source, owner.number,
             "the file ends after " + std::to_string(rowsRead) + " of " + std::to_string(rowsWanted) + " rows");
    }
    return cursor.source->lines[cursor.next++];
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) words.push_back(word);
    return words;
}

// "0x2A" gives 2 * 16 + 10 = 42. A sign, a bare "0x", an empty word or more than eight digits is
// refused, and `value` is then left as it was.
bool ParseNumber(const std::string& word, int& value) {
    int base = 10;
    size_t start = 0;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        start = 2;
    }
    if (start >= word.size() || word.size() - start > 8) return false;
    long result = 0;
    for (size_t i = start; i < word.size(); i++) {
        char c = word[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        result = result * base + digit;
    }
    value = static_cast<int>(result);
    return true;
}

// "32..47" gives 32 and 47. The two ends are not compared here, and `first` may already be set
// when the second number fails.
bool ParseRange(const std::string& word, int& first, int& last) {
    size_t dots = word.find("..");
    if (dots == std::string::npos) {
        if (!ParseNumber(word, first)) return false;
        last = first;
        return true;
    }
    return ParseNumber(word.substr(0, dots), first) && ParseNumber(word.substr(dots + 2), last);
}

std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

}  // namespace mkdata
