// Draws the built sprite sheet, panel and title in the built palette to
// test-output/contact-sheet.png, for the eye, and reads it back.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "preview.h"
#include "test_files.h"

namespace {

// Lays three palette-indexed pictures out on one RGB canvas, writes it as a PNG and compares the
// decoded file with the canvas in memory. The constants fix the layout: four rows of 16x16 sprites
// at scale 4, then a 320x8 strip and a 320x29 strip at scale 2. Canvas turns indices into colour
// one block at a time, so its palette has to be filled before anything is drawn.
constexpr int kSpriteScale = 4;
constexpr int kPictureScale = 2;
constexpr int kGap = 4;            // grey between images
constexpr int kSheetColumns = 13;  // 52 images in 4 rows
constexpr int kCell = 16 * kSpriteScale + kGap;
// The sheet needs 13 * 68 + 4 = 888 pixels and the pictures 640 + 8 = 648, so the sheet sets the
// width.
constexpr int kWidth = std::max(kSheetColumns * kCell + kGap, 320 * kPictureScale + 2 * kGap);
constexpr int kSheetHeight = 4 * kCell + kGap;
constexpr int kPanelTop = kSheetHeight;
constexpr int kTitleTop = kPanelTop + 8 * kPictureScale + kGap;
constexpr int kHeight = kTitleTop + 29 * kPictureScale + kGap;

struct Canvas {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(kWidth * kHeight * 3, 48);
    std::vector<uint8_t> palette;

    void Block(int left, int top, int scale, uint8_t colour) {
        for (int y = top; y < top + scale; y++) {
            for (int x = left; x < left + scale; x++) {
                for (int c = 0; c < 3; c++) {
                    // Scales a 0..63 component to 0..255: 63 gives 255 and 32 gives 129. The
                    // product is an int, so it does not wrap at a byte before the division.
                    rgb[(y * kWidth + x) * 3 + c] = static_cast<uint8_t>(palette[colour * 3 + c] * 255 / 63);
                }
            }
        }
    }

    void Picture(const uint8_t* pixels, int width, int height, int left, int top, int scale) {
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) Block(left + x * scale, top + y * scale, scale, pixels[y * width + x]);
        }
    }
};

bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, png_uint_32& width, png_uint_32& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set before PNG_IMAGE_SIZE, which works out the buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    width = image.width;
    height = image.height;
    rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

TEST(ContactSheet, DrawsSpritesPanelAndTitle) {
    std::vector<uint8_t> sheet = testfiles::Built(0), pictures = testfiles::Built(1);
    Canvas canvas;
    canvas.palette = testfiles::Built(2);
    ASSERT_EQ(sheet.size(), 52u * 256);
    ASSERT_EQ(pictures.size(), 11840u);
    ASSERT_EQ(canvas.palette.size(), 768u);
    for (int k = 0; k < 52; k++) {
        int left = kGap + (k % kSheetColumns) * kCell;
        // Sprite 13 starts the second row at left 4, top 72.
        int top = kGap + (k / kSheetColumns) * kCell;
        canvas.Picture(&sheet[k * 256], 16, 16, left, top, kSpriteScale);
    }
    canvas.Picture(&pictures[0], 320, 8, kGap, kPanelTop, kPictureScale);
    // The first picture takes 320 * 8 = 2560 bytes, and the 320 * 29 bytes from there end at
    // 11840.
    canvas.Picture(&pictures[2560], 320, 29, kGap, kTitleTop, kPictureScale);

    std::filesystem::create_directories(AIRBRAWL_TEST_OUTPUT_DIR);
    std::string path = std::string(AIRBRAWL_TEST_OUTPUT_DIR) + "/contact-sheet.png";
    ASSERT_TRUE(mkdata::WriteRgbPng(path, canvas.rgb, kWidth, kHeight)) << path;
    std::vector<uint8_t> read;
    png_uint_32 width = 0, height = 0;
    ASSERT_TRUE(ReadPng(path, read, width, height)) << path;
    EXPECT_EQ(width, static_cast<png_uint_32>(kWidth));
    EXPECT_EQ(height, static_cast<png_uint_32>(kHeight));
    EXPECT_TRUE(read == canvas.rgb) << "the sheet does not read back as drawn";
}

}  // namespace
