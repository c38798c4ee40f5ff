/*
 * Writes the font bytes out as the text of a C++ array, sixteen to a line, in the order they are
 * held.
 */
#include "romfont.h"

#include "font.h"
#include "source.h"

namespace mkdata {

constexpr int kBytesPerLine = 16;  // two glyphs a line

std::string RomFontFragment(const std::vector<uint8_t>& font) {
    std::string text = "static const unsigned char kRomFont8x8[" + std::to_string(kFontBytes) + "] = {";
    for (size_t i = 0; i < font.size(); i++) {
        // Indexes 0, 16, 32 and so on open a new line.
        text += (i % kBytesPerLine == 0) ? "\n    " : " ";
        text += Hex(font[i]) + ",";
    }
    text += "\n};\n";
    return text;
}

}  // namespace mkdata
