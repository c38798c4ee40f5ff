// The font source: "glyph N" (decimal or 0x hex) then 8 rows of 8 characters,
// '.' clear and 'X' set, leftmost pixel in bit 0x80. Codes 32..254 must all
// be drawn, once each; 0 and 255 may be left out but must then be blank.
#include "font.h"

#include "source.h"

namespace mkdata {

constexpr int kFirstRequiredGlyph = 32;  // the space
constexpr int kLastRequiredGlyph = 254;  // the small square
constexpr int kGlyphWidth = 8;

static uint8_t ReadGlyphRow(const Source& source, const SourceLine& row) {
    if (static_cast<int>(row.text.size()) != kGlyphWidth) {
        Fail(source, row.number,
             "a glyph row is 8 characters of '.' or 'X', this one is " + std::to_string(row.text.size()));
    }
    uint8_t bits = 0;
    for (int x = 0; x < kGlyphWidth; x++) {
        char c = row.text[x];
        if (c == 'X') {
            bits |= 0x80 >> x;
        } else if (c != '.') {
            Fail(source, row.number, std::string("'") + c + "' in a glyph row (only '.' and 'X')");
        }
    }
    return bits;
}

static int ReadGlyphHeader(const Source& source, const SourceLine& line) {
    std::vector<std::string> words = SplitWords(line.text);
    int code;
    if (words.size() != 2 || words[0] != "glyph") Fail(source, line.number, "expected \"glyph N\"");
    if (!ParseNumber(words[1], code) || code < 0 || code >= kGlyphCount) {
        Fail(source, line.number, "glyph code '" + words[1] + "' is not a number 0..255");
    }
    return code;
}

std::vector<uint8_t> CompileFont(const std::filesystem::path& path) {
    Source source = ReadSource(path);
    std::vector<uint8_t> font(kFontBytes, 0);
    std::vector<int> drawnAt(kGlyphCount, 0);
    Cursor cursor{&source};
    SourceLine line;
    while (NextDirective(cursor, line)) {
        int code = ReadGlyphHeader(source, line);
        if (drawnAt[code]) {
            Fail(source, line.number,
                 "glyph " + Hex(code) + " is drawn twice (first at line " + std::to_string(drawnAt[code]) + ")");
        }
        drawnAt[code] = line.number;
        bool blank = true;
        for (int y = 0; y < kGlyphRows; y++) {
            const SourceLine& row = NextRow(cursor, line, y, kGlyphRows);
            font[code * kGlyphRows + y] = ReadGlyphRow(source, row);
            blank = blank && font[code * kGlyphRows + y] == 0;
        }
        // 0 and 255 show as blanks wherever the machine prints them.
        if ((code == 0 || code == 255) && !blank) Fail(source, line.number, "glyph " + Hex(code) + " must be blank");
    }
    for (int code = kFirstRequiredGlyph; code <= kLastRequiredGlyph; code++) {
        if (!drawnAt[code]) Fail(source, LastLine(source), "glyph " + Hex(code) + " is missing");
    }
    return font;
}

}  // namespace mkdata
