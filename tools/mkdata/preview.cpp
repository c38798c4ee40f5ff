/*
 * Draws each battlefield from the compiled bytes into a screen of palette entries, turns those
 * into 24-bit colour and places them in a grid on one sheet, which is then written as a PNG. The
 * sheet lives in memory until all the fields are on it, so the file is opened only once the
 * drawing is done. The PNG writer knows nothing of battlefields and takes any RGB buffer of the
 * given size.
 */
#include "preview.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "battlefields.h"
#include "colours.h"

namespace mkdata {

constexpr int kFieldHeight = kScreenHeight - kFieldTop;
// Rounds up so that a part-filled last row gets its place: 11 fields at 5 across would need (11 +
// 4) / 5 = 3 rows.
constexpr int kPreviewDown = (kBattlefieldCount + kPreviewAcross - 1) / kPreviewAcross;
constexpr int kSheetWidth = kPreviewAcross * (kScreenWidth + kPreviewGap) + kPreviewGap;
constexpr int kSheetHeight = kPreviewDown * (kFieldHeight + kPreviewGap) + kPreviewGap;
constexpr uint8_t kOutline = 255;  // the starting places, white on any palette

struct Sheet {
    // Starts all black, and nothing is drawn in the gaps, so they stay black. Put does not check x
    // and y: callers must keep within the sheet.
    std::vector<uint8_t> rgb = std::vector<uint8_t>(kSheetWidth * kSheetHeight * 3, 0);
    void Put(int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
        uint8_t* pixel = &rgb[(y * kSheetWidth + x) * 3];
        pixel[0] = red;
        pixel[1] = green;
        pixel[2] = blue;
    }
};

// Stretches a palette component to the full byte range, rounding down: with components of 0..63,
// 63 gives 255 and 32 gives 8160 / 63 = 129. The product is worked out in int, so it does not wrap
// at 256.
static uint8_t EightBits(uint8_t dac) { return static_cast<uint8_t>(dac * 255 / kMaxComponent); }

// Draws just the top and bottom edges of the box. The spawn position is in screen rows, so
// kFieldTop comes off to get rows of the field.
static void OutlineStart(Sheet& sheet, int left, int top, int startLeft) {
    for (int x = startLeft; x < startLeft + kBoxWidth; x++) {
        for (int y : {kSpawnTop, kSpawnTop + kBoxHeight - 1}) {
            sheet.Put(left + x, top + y - kFieldTop, kOutline, kOutline, kOutline);
        }
    }
}

static void DrawOnSheet(const DataFiles& files, int number, Sheet& sheet) {
    const std::vector<uint8_t>& palette = files.bytes[kPaletteFile];
    Screen screen;
    DrawField(&files.bytes[kBattlefieldsFile][number * kFieldBytes], files.bytes[kSpriteFile], screen);
    // Fields fill the sheet left to right, then down: number 7 at 5 across goes to column 2 of row
    // 1, both counted from 0.
    int left = kPreviewGap + (number % kPreviewAcross) * (kScreenWidth + kPreviewGap);
    int top = kPreviewGap + (number / kPreviewAcross) * (kFieldHeight + kPreviewGap);
    for (int y = kFieldTop; y < kScreenHeight; y++) {
        for (int x = 0; x < kScreenWidth; x++) {
            const uint8_t* colour = &palette[screen[y * kScreenWidth + x] * 3];
            sheet.Put(left + x, top + y - kFieldTop, EightBits(colour[0]), EightBits(colour[1]), EightBits(colour[2]));
        }
    }
    // Comes after the field's pixels, which would otherwise cover the outlines.
    for (int startLeft : kSpawnLeft) OutlineStart(sheet, left, top, startLeft);
}

bool WriteRgbPng(const std::filesystem::path& path, const std::vector<uint8_t>& rgb, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a failure in the calls below by jumping back to
    // here, so this one branch frees its structures and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, &rgb[y * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last buffered bytes may only reach the disk on closing, so a failed close counts as a
    // failed write.
    return std::fclose(file) == 0;
}

bool WritePreview(const DataFiles& files, const std::filesystem::path& path, std::string& error) {
    Sheet sheet;
    for (int number = 0; number < kBattlefieldCount; number++) DrawOnSheet(files, number, sheet);
    if (WriteRgbPng(path, sheet.rgb, kSheetWidth, kSheetHeight)) return true;
    error = path.string() + ": cannot write";
    return false;
}

}  // namespace mkdata
