// Glyphs and strings in the 8 x 8 font, on a font made up for the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/files.h"
#include "screen/text.h"
#include "screen/vga_services.h"
#include "support/machine_fixture.h"
#include "support/screen_text.h"

namespace {

// Compares what DrawChar and DrawText paint with the bits of a font the fixture builds itself.
// SetUp gives the glyphs patterns, replaces four of them by plain shapes, two of which expose a
// mirrored or flipped drawing, and covers the window with kScenery. Opaque text paints either its
// colour or 0, so scenery marks what was left alone. The transparent test swaps the scenery for a
// changing background, to show that pixels between the strokes keep their own values.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr uint8_t kScenery = 253;
constexpr uint8_t kFull = 0xDB;  // the full block

class Text : public test::MachineTest {
protected:
    void SetUp() override {
        SetVideoMode(0x13);
        for (int k = 0; k < 256; k++) {
            // Row 0 of glyph k is k itself and the later rows mix in r * 37, so glyphs differ from
            // one another and so do their rows: 'P' (0x50) gets 0x50 in row 0 and 0x75 in row 1.
            for (int r = 0; r < 8; r++) Font[k * 8 + r] = static_cast<uint8_t>(k ^ (r * 37));
        }
        for (int r = 0; r < 8; r++) {
            Font['A' * 8 + r] = static_cast<uint8_t>(0x80 >> r);  // a diagonal: left to right, top to bottom
            Font['B' * 8 + r] = r < 4 ? 0xF0 : 0x0F;
            Font[' ' * 8 + r] = 0;
            Font[kFull * 8 + r] = 0xFF;
        }
        FillScreen(kScenery);
    }
    static void FillScreen(uint8_t colour) { std::memset(Screen(), colour, 65536); }
    static uint8_t At(int x, int y) { return Screen()[y * kWidth + x]; }
};

struct GlyphCase {
    char character;
    uint8_t opaque;
};

TEST_F(Text, GlyphBitsPaintTheColourAndOnlyOpaqueGlyphsPaintTheRest) {
    const GlyphCase cases[] = {{'A', 0}, {'A', 1}, {'B', 0}, {'B', 1}, {' ', 0}, {' ', 1}, {char(kFull), 0}};
    for (const GlyphCase& glyph : cases) {
        FillScreen(kScenery);
        DrawChar(101, 57, static_cast<uint8_t>(glyph.character), 200, glyph.opaque);
        // The checked area reaches past the 8 x 8 cell on all four sides, so a glyph drawn one
        // pixel off is caught.
        for (int y = 50; y < 70; y++) {
            for (int x = 95; x < 115; x++) {
                int r = y - 57, j = x - 101;
                uint8_t want = kScenery;
                if (r >= 0 && r < 8 && j >= 0 && j < 8) {
                    // The leftmost pixel is the high bit, so column j tests 0x80 >> j. The cast
                    // matters because kFull held in a signed char would give a negative index.
                    bool set = Font[static_cast<uint8_t>(glyph.character) * 8 + r] & (0x80 >> j);
                    want = set ? 200 : glyph.opaque ? 0 : kScenery;
                }
                ASSERT_EQ(At(x, y), want)
                    << "'" << glyph.character << "' opaque " << int(glyph.opaque) << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(Text, FortyCharactersFromColumnZeroCoverTheRowExactly) {
    for (char filler : {char(kFull), ' '}) {
        FillScreen(kScenery);
        DrawText(0, 100, std::string(40, filler), 255, 1);
        for (int x = 0; x < kWidth; x++) {
            EXPECT_EQ(At(x, 99), kScenery) << "column " << x;
            for (int y = 100; y < 108; y++) ASSERT_EQ(At(x, y), filler == ' ' ? 0 : 255) << x << ", " << y;
            EXPECT_EQ(At(x, 108), kScenery) << "column " << x;
        }
    }
}

TEST_F(Text, AnEmptyStringDrawsNothing) {
    DrawText(0, 0, "", 255, 1);
    DrawText(kCentred, 92, "", 255, 1);
    for (int offset = 0; offset < 65536; offset++) ASSERT_EQ(Screen()[offset], kScenery) << "offset " << offset;
}

struct CentredCase {
    const char* text;
    int firstColumn;
};

TEST_F(Text, CentredStringsStartAtHalfTheirWidthLeftOfTheMiddle) {
    const std::string forty(40, 'B');
    // The first column is 160 - 4 * length: 12 characters give 160 - 48 = 112, and 40 characters,
    // the most that fit, give 0.
    const CentredCase cases[] = {{"PLAYER 1 WON", 112}, {"PRESS ESC", 124}, {"A", 156}, {forty.c_str(), 0}};
    for (const CentredCase& c : cases) {
        FillScreen(kScenery);
        DrawText(kCentred, 92, c.text, 255, 1);
        int first = -1, last = -1;
        for (int x = 0; x < kWidth; x++) {
            // Opaque text paints its background 0, so blank columns of a glyph count too and the
            // two ends span full cells.
            if (At(x, 92) != kScenery) {
                if (first < 0) first = x;
                last = x;
            }
        }
        int width = 8 * static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(first, c.firstColumn) << c.text;
        EXPECT_EQ(last, c.firstColumn + width - 1) << c.text;
        EXPECT_TRUE(test::ShowsText(Screen(), c.firstColumn, 92, Font, c.text));
    }
}

TEST_F(Text, ATransparentStringLeavesThePixelsBetweenItsStrokes) {
    // The background stays within 0 to 250, so the text colour 255 cannot be mistaken for it.
    for (int offset = 0; offset < kWidth * kHeight; offset++) Screen()[offset] = static_cast<uint8_t>(offset % 251);
    const std::string text = "PRESS ESC";
    DrawText(kCentred, 100, text, 255, 0);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            uint8_t want = static_cast<uint8_t>((y * kWidth + x) % 251);
            int i = (x - 124) / 8, r = y - 100;
            // The test x >= 124 is needed because (x - 124) / 8 rounds towards zero and gives
            // character 0 for columns 117 to 123 as well. The bounds on i and r come before the
            // font lookup to keep it inside the string and the glyph.
            if (x >= 124 && i < static_cast<int>(text.size()) && r >= 0 && r < 8 &&
                Font[static_cast<uint8_t>(text[i]) * 8 + r] & (0x80 >> ((x - 124) % 8))) {
                want = 255;
            }
            ASSERT_EQ(At(x, y), want) << "pixel (" << x << ", " << y << ")";
        }
    }
}

}  // namespace
