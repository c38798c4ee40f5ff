// Blocks, the wipe and the battlefield, on a sprite sheet made up for the test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "data/files.h"
#include "screen/draw.h"
#include "screen/recording_machine.h"
#include "screen/vga_services.h"

namespace {

// Checks what the drawing routines leave in video memory, pixel by pixel, against values worked
// out from formulas. The fixture fills the sprite sheet from SheetPixel and paints the whole
// window with kScenery, so a stray write shows as a missing scenery byte. The block tests repaint
// that scenery, draw, and hand ExpectOnlyBlock a function giving the colour expected inside the
// block. The wipe is judged from the screens recorded at retrace starts, which is why SetUp boots
// with screens kept, and the battlefield from video memory, the palettes and the DAC.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr uint8_t kScenery = 253;  // a colour no test image uses
// The window is 1536 bytes longer than the 320 x 200 picture, and scanning it whole also catches
// writes that run off the bottom row.
constexpr int kWindowBytes = 65536;

// Image k, row r, column c: colour 0 on every third diagonal, elsewhere a colour 1..250.
uint8_t SheetPixel(int image, int r, int c) { return (r + c) % 3 == 0 ? 0 : 1 + (image * 5 + r * 16 + c) % 250; }

class Drawing : public test::RecordingMachineTest {
protected:
    void SetUp() override {
        Boot("", true);
        SetVideoMode(0x13);
        for (int k = 0; k < kSpriteImages; k++) {
            for (int i = 0; i < kSpriteBytes; i++) SpriteSheet[k * kSpriteBytes + i] = SheetPixel(k, i / 16, i % 16);
        }
        // Whatever lies beside the sheet is not 0, so a read past its end would show.
        std::memset(&PanelAndTitleImages, 0x5A, sizeof PanelAndTitleImages);
        std::memset(Font, 0x5B, sizeof Font);
        std::memset(BattlefieldSet, 1, sizeof BattlefieldSet);
        std::memset(Screen(), kScenery, kWindowBytes);
    }
};

struct Block {
    const char* name;
    uint16_t x, y, rows;
};

// The edge blocks end exactly at the screen's limits, 304 + 16 = 320 and 189 + 11 = 200, so one
// column or row too many lands on scenery and is reported.
const Block kBlocks[] = {
    {"TopLeft", 0, 0, 16},    {"RightEdge", 304, 100, 16},      {"BottomRowsOfChopper", 0, 189, 11},
    {"Corner", 304, 189, 11}, {"ChopperMidScreen", 41, 50, 11}, {"LastRow", 160, 199, 1},
};

// Every byte of the 64 KiB window: `inside` within the block, scenery elsewhere.
void ExpectOnlyBlock(const Block& block, const std::function<uint8_t(int r, int c)>& inside) {
    int wrong = 0;
    for (int offset = 0; offset < kWindowBytes; offset++) {
        int x = offset % kWidth, y = offset / kWidth;
        bool in =
            offset < kWidth * kHeight && x >= block.x && x < block.x + 16 && y >= block.y && y < block.y + block.rows;
        uint8_t want = in ? inside(y - block.y, x - block.x) : kScenery;
        // The first five bad pixels are printed, but wrong++ runs for each mismatch, so the final
        // count is complete.
        if (Screen()[offset] != want && wrong++ < 5) {
            ADD_FAILURE() << block.name << ": pixel (" << x << ", " << y << ") is " << int(Screen()[offset]) << ", not "
                          << int(want);
        }
    }
    EXPECT_EQ(wrong, 0) << block.name;
}

TEST_F(Drawing, SpritesCopyTheirTopRowsZerosIncludedAndNothingElse) {
    for (const Block& block : kBlocks) {
        // Without fresh scenery the previous block would still be there and count as wrong pixels.
        std::memset(Screen(), kScenery, kWindowBytes);
        DrawSprite(block.x, block.y, 37, block.rows);
        ExpectOnlyBlock(block, [](int r, int c) { return SheetPixel(37, r, c); });
    }
}

TEST_F(Drawing, FillBlocksPaintTheLowByteOfTheColourAndNothingElse) {
    for (const Block& block : kBlocks) {
        std::memset(Screen(), kScenery, kWindowBytes);
        FillBlock(block.x, block.y, 0x1234, block.rows);
        ExpectOnlyBlock(block, [](int, int) { return uint8_t{0x34}; });
    }
}

TEST_F(Drawing, AnImageNumberBeyondTheSheetIsAnEmptyBlock) {
    const Block block = {"DamagedTile", 64, 24, 16};
    for (uint16_t image : {52, 53, 200, 255, 65535}) {
        std::memset(Screen(), kScenery, kWindowBytes);
        DrawSprite(block.x, block.y, image, block.rows);
        ExpectOnlyBlock(block, [](int, int) { return uint8_t{0}; });
    }
}

// After step i the even rows are filled up to column 4i + 3, the odd rows from 316 - 4i.
TEST_F(Drawing, TheWipesCombsMeetAndLeaveOneColour) {
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) Screen()[y * kWidth + x] = static_cast<uint8_t>(x + y);
    }
    // The call comes in the retrace of frame 10, so step i is drawn in frame 10 + i and first
    // recorded at the retrace start of frame 11 + i.
    RunToFrame(10);
    WipeScreen(77);
    EXPECT_EQ(machine().frame(), 10u + 79) << "one step a frame, the first in the retrace it was called in";
    EXPECT_FALSE(machine().inRetrace());
    // Steps 39 to 41 surround the meeting of the combs: after 39 the even rows reach column 159
    // and the odd rows begin at 160, after 40 they overlap. Step 78 still leaves columns 316 to
    // 319 open in even rows and 0 to 3 in odd ones.
    for (int step : {0, 1, 2, 39, 40, 41, 78}) {
        const std::vector<uint8_t>& screen = Shown(10 + 1 + step).screen;
        ASSERT_EQ(screen.size(), size_t{kWidth * kHeight});
        int wrong = 0;
        for (int y = 0; y < kHeight; y++) {
            for (int x = 0; x < kWidth; x++) {
                bool filled = y % 2 == 0 ? x <= 4 * step + 3 : x >= 316 - 4 * step;
                uint8_t want = filled ? 77 : static_cast<uint8_t>(x + y);
                if (screen[y * kWidth + x] != want && wrong++ < 3) {
                    ADD_FAILURE() << "after step " << step << " pixel (" << x << ", " << y << ") is "
                                  << int(screen[y * kWidth + x]);
                }
            }
        }
    }
    // The last step, 79, closes those columns in frame 89, after that frame's screen was recorded,
    // so it is read from video memory itself.
    for (int offset = 0; offset < kWidth * kHeight; offset++) ASSERT_EQ(Screen()[offset], 77) << "offset " << offset;
}

TEST_F(Drawing, ABattlefieldIsItsTilesUnderThePanelInTheSavedPalette) {
    constexpr int kChosen = 7;
    uint8_t* tiles = &BattlefieldSet[kChosen * kBattlefieldBytes];
    for (int i = 0; i < kBattlefieldBytes; i++) tiles[i] = static_cast<uint8_t>(i % 56);  // 52..55 are damaged
    tiles[kBattlefieldBytes - 1] = 255;
    for (int i = 0; i < kPanelBytes; i++) PanelAndTitleImages.PanelImage[i] = static_cast<uint8_t>(1 + i % 211);
    for (int i = 0; i < kPaletteBytes; i++) WorkingPalette[i] = static_cast<uint8_t>((i * 7) % 64);
    SavePalette();
    // Changing two entries after the save makes both the working palette and the DAC differ from
    // the saved one, so the checks at the end fail unless drawing restores and loads it.
    SetPaletteEntry(40, 1, 2, 3);
    SetPaletteEntry(254, 0, 0, 0);

    DrawBattlefield(kChosen);

    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            uint8_t want;
            if (y < 8) {
                want = PanelAndTitleImages.PanelImage[y * kWidth + x];
            } else {
                // Tile numbers lie 20 to a row below the 8 panel rows: pixel (40, 24) takes entry
                // 1 * 20 + 2 = 22 and shows row 0, column 8 of that image.
                int tile = tiles[(y - 8) / 16 * 20 + x / 16];
                want = tile < kSpriteImages ? SheetPixel(tile, (y - 8) % 16, x % 16) : 0;
            }
            ASSERT_EQ(Screen()[y * kWidth + x], want) << "pixel (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(std::memcmp(WorkingPalette, SavedPalette, kPaletteBytes), 0);
    for (int i = 0; i < kPaletteBytes; i++) ASSERT_EQ(machine().vga.dac()[i], SavedPalette[i]) << "DAC byte " << i;
}

}  // namespace
