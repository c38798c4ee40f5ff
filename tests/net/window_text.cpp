/*
 * Searches a window photograph for a line of ROM font text by trying it at every position. Render
 * turns the string into a grid of lit and unlit dots; ShowsText stretches that grid to the grab's
 * size and reads one pixel for each dot. SavePpm is separate from the search and only writes a
 * grab to disk.
 */
#include "net/window_text.h"

#include <fstream>
#include <vector>

#include "pc/rom_font.h"

namespace online_test {

namespace {

constexpr int kGlyph = 8;
// The canvas in mode 13h pixels, border included: 672 x 416 dots and lines, two a pixel.
constexpr double kCanvasPixelsAcross = 336, kCanvasPixelsDown = 208;
constexpr double kMostStrayDots = 0.1;  // of the unlit dots, the picture under the text may be white

// Exact match: a letter pixel blended with its surroundings is not white.
bool White(const uint8_t* rgb) { return rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255; }

struct Glyphs {
    int width = 0;
    std::vector<bool> lit;  // width x kGlyph, row by row
};

Glyphs Render(const std::string& text) {
    Glyphs glyphs{static_cast<int>(text.size()) * kGlyph, {}};
    glyphs.lit.resize(static_cast<size_t>(glyphs.width) * kGlyph);
    for (size_t i = 0; i < text.size(); i++) {
        // The cast keeps characters above 127 from indexing before the font.
        const uint8_t* rows = pc::RomFont8x8() + static_cast<uint8_t>(text[i]) * kGlyph;
        for (int row = 0; row < kGlyph; row++) {
            for (int column = 0; column < kGlyph; column++) {
                // The high bit of a font row is its leftmost dot.
                glyphs.lit[row * glyphs.width + i * kGlyph + column] = (rows[row] & (0x80 >> column)) != 0;
            }
        }
    }
    return glyphs;
}

}  // namespace

bool ShowsText(const test::Grab& grab, const std::string& text, int scale) {
    if (grab.width == 0 || text.empty()) return false;
    Glyphs glyphs = Render(text);
    // A grab 1344 wide has 4 pixels to a canvas pixel, so at scale 2 a font dot is 8 wide and
    // three letters span 192.
    double dx = grab.width / kCanvasPixelsAcross * scale, dy = grab.height / kCanvasPixelsDown * scale;
    int across = static_cast<int>(glyphs.width * dx), down = static_cast<int>(kGlyph * dy);
    for (int top = 0; top + down <= grab.height; top++) {
        for (int left = 0; left + across <= grab.width; left++) {
            int stray = 0, unlit = 0;
            bool lit = true;
            for (int row = 0; row < kGlyph && lit; row++) {
                for (int column = 0; column < glyphs.width && lit; column++) {
                    // The half dot aims at the dot's centre, away from edges where rounding could
                    // pick a neighbour.
                    const uint8_t* at =
                        grab.at(left + static_cast<int>((column + 0.5) * dx), top + static_cast<int>((row + 0.5) * dy));
                    if (glyphs.lit[row * glyphs.width + column]) {
                        lit = White(at);
                    } else {
                        unlit++;
                        stray += White(at);
                    }
                }
            }
            // With 200 unlit dots, up to 20 may be white.
            if (lit && stray <= unlit * kMostStrayDots) return true;
        }
    }
    return false;
}

void SavePpm(const test::Grab& grab, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << grab.width << ' ' << grab.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(grab.rgb.data()), static_cast<std::streamsize>(grab.rgb.size()));
}

}  // namespace online_test
