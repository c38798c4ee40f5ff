/*
 * Draws into an RGBA buffer, with text and boxes sharing one clipped pixel writer, while darkening
 * works on the bytes directly. The buffer carries no height, so the writer derives it from the
 * size and the width, which must not be 0.
 */
#include "host/common/host_text.h"

#include "pc/rom_font.h"

namespace host {

namespace {

constexpr int kDarkening = 3;

void Put(std::vector<uint8_t>& rgba, int width, int x, int y, Rgb colour) {
    int height = static_cast<int>(rgba.size() / 4) / width;
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* pixel = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    pixel[0] = colour.r;
    pixel[1] = colour.g;
    pixel[2] = colour.b;
    pixel[3] = 255;
}

}  // namespace

void DrawText(std::vector<uint8_t>& rgba, int width, int x, int y, int scale, std::string_view text, Rgb colour) {
    for (size_t i = 0; i < text.size(); i++) {
        // The cast keeps codes above 127 from becoming negative offsets where char is signed.
        const uint8_t* glyph = pc::RomFont8x8() + static_cast<uint8_t>(text[i]) * kGlyphSide;
        int left = x + static_cast<int>(i) * kGlyphSide * scale;
        for (int row = 0; row < kGlyphSide * scale; row++) {
            for (int column = 0; column < kGlyphSide * scale; column++) {
                // Bit 7 is the leftmost dot: at scale 2, columns 0 and 1 test 0x80. Clear dots
                // leave the picture showing.
                if (glyph[row / scale] & (0x80 >> (column / scale))) Put(rgba, width, left + column, y + row, colour);
            }
        }
    }
}

void FillBox(std::vector<uint8_t>& rgba, int width, int x, int y, int boxWidth, int boxHeight, Rgb colour) {
    for (int row = 0; row < boxHeight; row++) {
        for (int column = 0; column < boxWidth; column++) Put(rgba, width, x + column, y + row, colour);
    }
}

void Darken(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // Alpha stays as it is; 255 becomes 85.
        for (size_t c = 0; c < 3; c++) rgba[i + c] = static_cast<uint8_t>(rgba[i + c] / kDarkening);
    }
}

}  // namespace host
