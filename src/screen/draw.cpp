/*
 * Paints 16-pixel-wide blocks straight into video memory and builds the battlefield from them.
 * Both block routines turn x and y into a 16-bit offset, then step it by 320 a row, so a block
 * that runs past the 64 KiB window wraps to its start instead of writing beyond it. The wipe
 * advances one step per retrace.
 */
#include "screen/draw.h"

#include <cstring>

#include "data/files.h"
#include "pc/vga.h"
#include "screen/vga_services.h"

namespace {

constexpr uint8_t kEmptyColour = 0;
constexpr int kWipeComb = 4;  // columns each comb advances a frame

// Video memory offsets are 16 bits, as in the 64 KiB window at A000h.
uint16_t Offset(uint16_t x, uint16_t y) { return static_cast<uint16_t>(y * pc::kScreenWidth + x); }

}  // namespace

void DrawSprite(uint16_t x, uint16_t y, uint16_t image, uint16_t rows) {
    if (image >= kSpriteImages) return FillBlock(x, y, kEmptyColour, rows);  // a damaged tile is drawn empty
    const uint8_t* source = &SpriteSheet[image * kSpriteBytes];
    uint8_t* screen = Screen();
    uint16_t destination = Offset(x, y);
    // Stops at 16 rows however many are asked for, where FillBlock draws every row.
    for (uint16_t row = 0; row < rows && row < kTileRows; row++) {
        for (int i = 0; i < kBlockWidth; i++) screen[static_cast<uint16_t>(destination + i)] = source[i];
        source += kBlockWidth;
        destination += pc::kScreenWidth;
    }
}

void FillBlock(uint16_t x, uint16_t y, uint16_t colour, uint16_t rows) {
    uint8_t* screen = Screen();
    uint16_t destination = Offset(x, y);
    for (uint16_t row = 0; row < rows; row++) {
        for (int i = 0; i < kBlockWidth; i++) screen[static_cast<uint16_t>(destination + i)] = colour & 0xFF;
        destination += pc::kScreenWidth;
    }
}

// Even rows fill from the left, odd rows from the right, four columns a frame.
void WipeScreen(uint8_t colour) {
    for (int step = 0; step < kWipeSteps; step++) {
        WaitRetrace();
        uint8_t* screen = Screen();
        for (int j = 0; j < pc::kScreenHeight / 2; j++) {
            std::memset(&screen[(2 * j) * pc::kScreenWidth + kWipeComb * step], colour, kWipeComb);
            // Step 0 fills columns 316..319 and step 79 fills 0..3: 80 steps of 4 cover all 320
            // columns.
            std::memset(&screen[(2 * j + 1) * pc::kScreenWidth + 316 - kWipeComb * step], colour, kWipeComb);
        }
    }
}

void DrawBattlefield(uint8_t number) {
    // Undoes changes made to the working palette since it was saved; it must come before the load,
    // which sends that working copy.
    RestorePalette();
    LoadPaletteToDac();
    const uint8_t* tiles = &BattlefieldSet[number * kBattlefieldBytes];
    for (int r = 0; r < kBattlefieldRows; r++) {
        for (int c = 0; c < kBattlefieldColumns; c++) {
            DrawSprite(kBlockWidth * c, kBattlefieldTop + kTileRows * r, tiles[r * kBattlefieldColumns + c], kTileRows);
        }
    }
    std::memcpy(Screen(), PanelAndTitleImages.PanelImage, kPanelBytes);
}
