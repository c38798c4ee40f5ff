/*
 * Draws the VGA's state as RGBA. RenderCanvas floods the canvas with the border colour, then lays
 * the picture over it one scan line at a time, through GraphicsLine or TextLine as the mode asks;
 * both place their dots with Put. ScaleNearest works on any RGBA picture and knows nothing of the
 * VGA.
 */
#include "host/common/picture.h"

#include <algorithm>
#include <cstddef>

#include "pc/rom_font.h"

namespace host {

namespace {

// x and y count from the canvas's corner, border included, and are not checked. `rgb6` points at a
// colour's three DAC bytes, hence the callers' index * 3.
void Put(std::vector<uint8_t>& rgba, int x, int y, const uint8_t* rgb6) {
    uint8_t* p = &rgba[(static_cast<size_t>(y) * kCanvasWidth + x) * 4];
    p[0] = DacTo8(rgb6[0]);
    p[1] = DacTo8(rgb6[1]);
    p[2] = DacTo8(rgb6[2]);
    p[3] = 255;
}

void GraphicsLine(const pc::Vga& vga, int scanLine, std::vector<uint8_t>& rgba) {
    int row = scanLine / vga.cellLines();
    const uint8_t* dac = vga.dac().data();
    for (int x = 0; x < pc::kScreenWidth; x++) {
        uint8_t index = vga.memory()[(row * pc::kScreenWidth + x) % pc::kVideoWindowBytes];
        Put(rgba, kBorderDots + 2 * x, kBorderLines + scanLine, &dac[index * 3]);
        Put(rgba, kBorderDots + 2 * x + 1, kBorderLines + scanLine, &dac[index * 3]);
    }
}

void TextLine(const pc::Vga& vga, int scanLine, std::vector<uint8_t>& rgba) {
    int linesPerRow = pc::kScanLines / vga.textRows();
    int row = scanLine / linesPerRow;
    int glyphRow = (scanLine % linesPerRow) * 8 / linesPerRow;
    const uint8_t* dac = vga.dac().data();
    for (int column = 0; column < pc::kTextColumns; column++) {
        const uint8_t* cell = vga.textMemory() + (row * pc::kTextColumns + column) * 2;
        uint8_t bits = pc::RomFont8x8()[cell[0] * 8 + glyphRow];
        uint8_t foreground = cell[1] & 0x0F, background = (cell[1] >> 4) & 0x07;
        for (int dot = 0; dot < 8; dot++) {
            uint8_t colour = (bits & (0x80 >> dot)) ? foreground : background;
            Put(rgba, kBorderDots + column * 8 + dot, kBorderLines + scanLine, &dac[colour * 3]);
        }
    }
}

}  // namespace

void RenderCanvas(const pc::Vga& vga, std::vector<uint8_t>& rgba) {
    rgba.resize(static_cast<size_t>(kCanvasWidth) * kCanvasHeight * 4);
    const uint8_t* border = &vga.dac()[vga.overscan() * 3];
    for (int y = 0; y < kCanvasHeight; y++) {
        for (int x = 0; x < kCanvasWidth; x++) Put(rgba, x, y, border);
    }
    if (!vga.pictureEnabled()) return;  // a blanked picture shows the border colour only
    for (int line = 0; line < pc::kScanLines; line++) {
        if (vga.graphics()) {
            GraphicsLine(vga, line, rgba);
        } else {
            TextLine(vga, line, rgba);
        }
    }
}

void ScaleNearest(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>& out, int outWidth,
                  int outHeight) {
    out.resize(static_cast<size_t>(outWidth) * outHeight * 4);
    for (int y = 0; y < outHeight; y++) {
        // Rounding down keeps the source row below `height`: from 416 rows to 499, row 498 reads
        // row 415.
        int sy = y * height / outHeight;
        for (int x = 0; x < outWidth; x++) {
            int sx = x * width / outWidth;
            const uint8_t* s = &rgba[(static_cast<size_t>(sy) * width + sx) * 4];
            std::copy(s, s + 4, &out[(static_cast<size_t>(y) * outWidth + x) * 4]);
        }
    }
}

}  // namespace host
