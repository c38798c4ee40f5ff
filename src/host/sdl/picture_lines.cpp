/*
 * Turns the machine's video memory into rows of colour indexes, for text and graphics alike.
 * PictureLine fetches a row at the mode's own width, and CanvasLine sets it inside the border at
 * canvas width. Buffers are the caller's: PictureLine fills PictureLineWidth bytes, CanvasLine
 * kCanvasWidth.
 */
#include "host/sdl/picture_lines.h"

#include <algorithm>
#include <cstring>

#include "pc/rom_font.h"

namespace host {

namespace {

constexpr int kGlyphRows = 8;
constexpr int kGlyphDots = 8;
constexpr int kTextDots = pc::kTextColumns * kGlyphDots;

void TextScanLine(const pc::Vga& vga, int scanLine, uint8_t* dots) {
    int linesPerRow = pc::kScanLines / vga.textRows();
    int row = scanLine / linesPerRow;
    int glyphRow = (scanLine % linesPerRow) * kGlyphRows / linesPerRow;
    for (int column = 0; column < pc::kTextColumns; column++) {
        const uint8_t* cell = vga.textMemory() + (row * pc::kTextColumns + column) * 2;
        uint8_t bits = pc::RomFont8x8()[cell[0] * kGlyphRows + glyphRow];
        // Attribute 0x1E is colour 14 on 1; bit 7 is left out, so 0x9E looks the same.
        uint8_t foreground = cell[1] & 0x0F, background = (cell[1] >> 4) & 0x07;
        for (int dot = 0; dot < kGlyphDots; dot++) *dots++ = (bits & (0x80 >> dot)) ? foreground : background;
    }
}

}  // namespace

void GraphicsRow(const uint8_t* memory, int row, uint8_t* indexes) {
    // Rows past the 64 KiB window wrap to its start, as the CRT controller's counter does.
    int offset = (row * pc::kScreenWidth) % pc::kVideoWindowBytes;
    // At 320 bytes a row, row 204 starts at 65280: 256 bytes come from there and 64 from the
    // start.
    int first = std::min(pc::kScreenWidth, pc::kVideoWindowBytes - offset);
    std::memcpy(indexes, memory + offset, first);
    std::memcpy(indexes + first, memory, pc::kScreenWidth - first);
}

int PictureLineWidth(const pc::Vga& vga) { return vga.graphics() ? pc::kScreenWidth : kTextDots; }

int ScanLinesPerPictureLine(const pc::Vga& vga) { return vga.graphics() ? vga.cellLines() : 1; }

int PictureLineCount(const pc::Vga& vga) {
    int perLine = ScanLinesPerPictureLine(vga);
    // Rounded up, so a last, partly shown line counts.
    return (pc::kScanLines + perLine - 1) / perLine;
}

void PictureLine(const pc::Vga& vga, int line, uint8_t* indexes) {
    if (vga.graphics()) {
        GraphicsRow(vga.memory(), line, indexes);
    } else {
        TextScanLine(vga, line, indexes);
    }
}

void CanvasLine(const pc::Vga& vga, int canvasLine, uint8_t* dots) {
    int scanLine = canvasLine - kBorderLines;
    // The overscan colour goes down first; above or below the picture, or with it off, it is the
    // whole line.
    std::memset(dots, vga.overscan(), kCanvasWidth);
    if (!vga.pictureEnabled() || scanLine < 0 || scanLine >= pc::kScanLines) return;
    uint8_t line[kTextDots];
    PictureLine(vga, scanLine / ScanLinesPerPictureLine(vga), line);
    uint8_t* picture = dots + kBorderDots;
    if (vga.graphics()) {
        for (int x = 0; x < pc::kScreenWidth; x++) picture[2 * x] = picture[2 * x + 1] = line[x];
    } else {
        std::memcpy(picture, line, kTextDots);
    }
}

}  // namespace host
