// Every battlefield as the game draws it: its spawn boxes open, its floor
// closed, a pad to land on; and a contact sheet of all fifty, the choppers in
// every rotor image and the explosion, for the eye.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "data/files.h"
#include "host/common/picture.h"
#include "host/common/png.h"
#include "screen/draw.h"
#include "screen/vga_services.h"
#include "support/machine_fixture.h"

namespace {

// The sheet's row count is kBattlefields / 5 in whole numbers, so the number of battlefields must
// stay a multiple of 5; fifty give 10 rows.
constexpr int kSheetColumns = 5;
constexpr int kSpriteScale = 3;
// Two rows of 16-pixel sprites, each with a 4-pixel gap, tripled: 2 * 20 * 3 = 120 pixels.
constexpr int kSpriteStripHeight = 2 * (16 + 4) * kSpriteScale;

class Battlefields : public test::MachineTest {
protected:
    void SetUp() override {
        LoadGameData();
        SetVideoMode(0x13);
    }
};

// Open means colour 0 in every pixel. Nothing is clipped: a box past column 319 would read on into
// the next row, so callers keep it on the screen.
bool BoxIsOpen(int left, int top, int width, int height) {
    for (int y = top; y < top + height; y++) {
        for (int x = left; x < left + width; x++) {
            if (Screen()[y * 320 + x] != 0) return false;
        }
    }
    return true;
}

// Looks for 16 open pixels side by side in the bottom row, the width of the boxes tested here; a
// gap of 15 still counts as closed.
bool FloorIsClosed() {
    int run = 0;
    for (int x = 0; x < 320; x++) {
        run = Screen()[199 * 320 + x] == 0 ? run + 1 : 0;
        if (run >= 16) return false;
    }
    return true;
}

// Tries each box position whose row beneath is still on the screen (y up to 188, so row 199). The
// pixel under column 8 of the box must have a pad colour, 128 to 132; testing it first saves
// scanning the box almost everywhere.
bool HasPadToLandOn() {
    for (int y = 9; y + 11 < 200; y++) {
        for (int x = 1; x <= 303; x++) {
            uint8_t below = Screen()[(y + 11) * 320 + x + 8];
            if (below >= 128 && below <= 132 && BoxIsOpen(x, y, 16, 11)) return true;
        }
    }
    return false;
}

std::filesystem::path OutputDirectory() {
    auto directory = std::filesystem::path(AIRBRAWL_DATA_DIR) / "test-output";
    std::filesystem::create_directories(directory);
    return directory;
}

TEST_F(Battlefields, EachHasOpenSpawnBoxesAClosedFloorAndAPad) {
    for (int n = 0; n < kBattlefields; n++) {
        DrawBattlefield(static_cast<uint8_t>(n));
        EXPECT_EQ(std::memcmp(Screen(), PanelAndTitleImages.PanelImage, kPanelBytes), 0) << n + 1;
        EXPECT_TRUE(BoxIsOpen(4, 12, 16, 11)) << "battlefield " << n + 1 << ": the left spawn box";
        EXPECT_TRUE(BoxIsOpen(300, 12, 16, 11)) << "battlefield " << n + 1 << ": the right spawn box";
        EXPECT_TRUE(FloorIsClosed()) << "battlefield " << n + 1 << ": a chopper could fall through the floor";
        EXPECT_TRUE(HasPadToLandOn()) << "battlefield " << n + 1 << ": no pad to land on";
    }
}

TEST_F(Battlefields, ContactSheetOfAllFiftyAndTheSprites) {
    const int rows = kBattlefields / kSheetColumns;
    const int width = 320 * kSheetColumns, height = 200 * rows + kSpriteStripHeight;
    std::vector<uint8_t> sheet(static_cast<size_t>(width) * height, 0);
    for (int n = 0; n < kBattlefields; n++) {
        DrawBattlefield(static_cast<uint8_t>(n));
        // Battlefield index 7 goes to column 2, row 1: left 640, top 200.
        int left = (n % kSheetColumns) * 320, top = (n / kSheetColumns) * 200;
        for (int y = 0; y < 200; y++) std::memcpy(&sheet[(top + y) * width + left], &Screen()[y * 320], 320);
    }
    // Choppers 1..25 (rotor images of both players, both facings) and explosions 40..51, top 11 rows.
    int x = 0, y = 200 * rows;
    // Enlarges by dividing the target position by the scale, so each sprite pixel fills a 3 by 3
    // block. A sprite takes 256 bytes in rows of 16, and only its first kChopperRows rows are
    // copied.
    auto put = [&](int image, int column, int line) {
        for (int r = 0; r < kChopperRows * kSpriteScale; r++) {
            for (int c = 0; c < 16 * kSpriteScale; c++) {
                sheet[(line + r) * width + column + c] =
                    SpriteSheet[image * 256 + (r / kSpriteScale) * 16 + c / kSpriteScale];
            }
        }
    };
    // Image 13 is not drawn, but x still advances, which leaves a blank cell there. The last image
    // starts at 24 * 60 = 1440 and ends within the 1600-pixel width.
    for (int image = 1; image <= 25; image++, x += 20 * kSpriteScale) {
        if (image != 13) put(image, x, y);
    }
    x = 0;
    for (int image = 40; image <= 51; image++, x += 20 * kSpriteScale) put(image, x, y + 20 * kSpriteScale);
    uint8_t palette[768];
    // The palette holds VGA DAC levels, which are widened to the 8 bits a PNG palette needs.
    for (int i = 0; i < 768; i++) palette[i] = host::DacTo8(SavedPalette[i]);
    std::string error;
    auto path = OutputDirectory() / "battlefields.png";
    ASSERT_TRUE(host::WritePalettePng(path, sheet.data(), width, height, palette, {}, error)) << error;
    EXPECT_GT(std::filesystem::file_size(path), 10000u);
}

}  // namespace
