/*
 * Draws 8 x 8 glyphs pixel by pixel, one byte a row with the top bit leftmost, and strings as
 * glyphs 8 pixels apart. A clear bit paints colour 0 when opaque is nonzero and otherwise leaves
 * the screen as it was.
 */
#include "screen/text.h"

#include "data/files.h"
#include "pc/vga.h"
#include "screen/vga_services.h"

namespace {
constexpr uint8_t kBackgroundColour = 0;
constexpr int kGlyphSize = 8;
}  // namespace

void DrawChar(uint16_t x, uint8_t y, uint8_t character, uint8_t colour, uint8_t opaque) {
    const uint8_t* glyph = &Font[character * kGlyphSize];
    uint8_t* screen = Screen();
    for (int r = 0; r < kGlyphSize; r++) {
        for (int j = 0; j < kGlyphSize; j++) {
            uint16_t offset = static_cast<uint16_t>((y + r) * pc::kScreenWidth + x + j);
            if (glyph[r] & (0x80 >> j)) {
                screen[offset] = colour;
            } else if (opaque) {
                screen[offset] = kBackgroundColour;
            }
        }
    }
}

void DrawText(uint16_t x, uint8_t y, std::string_view text, uint8_t colour, uint8_t opaque) {
    if (text.size() > kMaxStringLength) text = text.substr(0, kMaxStringLength);
    // Ten characters are 80 pixels wide, so they start at 160 - 40 = 120 and end at 199.
    if (x == kCentred) x = static_cast<uint16_t>(160 - 4 * text.size());
    for (size_t i = 0; i < text.size(); i++) {
        DrawChar(static_cast<uint16_t>(x + 8 * i), y, static_cast<uint8_t>(text[i]), colour, opaque);
    }
}
