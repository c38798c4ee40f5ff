#pragma once
// Small hand-drawn pictures for the bot: the game's own choppers (from the
// built data files) placed on an empty battlefield, walls, shot pixels, pads,
// and a panel whose gauges and lamps show what a test sets in the palette.
#include <gtest/gtest.h>

#include <optional>

#include "app/bot_look.h"
#include "bot/look.h"
#include "data/colour_map.h"
#include "pc/hardware.h"
#include "pc/vga.h"

namespace bot_test {

constexpr uint8_t kWall = 8;               // rock: any colour but sky is scenery
constexpr int kGaugeColumn[2] = {8, 168};  // where the panel's cells are drawn here

inline const bot::Look& GameLook() {
    static const std::optional<bot::Look> look = BotLook(AIRBRAWL_DATA_DIR);
    if (!look) ADD_FAILURE() << "no data files in " << AIRBRAWL_DATA_DIR;
    return *look;
}

class Picture {
public:
    Picture() {
        vga.SetMode(pc::kModeGraphics13h);
        for (int player = 0; player < 2; player++) {
            for (int cell = 0; cell < kGaugeCells; cell++) {
                vga.memory()[2 * pc::kScreenWidth + kGaugeColumn[player] + cell] = kGaugeFirstEntry[player] + cell;
            }
        }
        Gauges(kGaugeCells, kGaugeCells);
        PadLight(0);
    }
    void Dac(int entry, uint8_t r, uint8_t g, uint8_t b) {
        vga.Out(pc::kPortDacWriteIndex, static_cast<uint8_t>(entry));
        for (uint8_t c : {r, g, b}) vga.Out(pc::kPortDacData, c);
    }
    // Cells above `fuel` black, as the game leaves a burnt cell.
    void Gauges(int fuel1, int fuel2) {
        int fuel[2] = {fuel1, fuel2};
        for (int player = 0; player < 2; player++) {
            for (int cell = 0; cell < kGaugeCells; cell++) {
                uint8_t lit = cell < fuel[player] ? 40 : 0;
                Dac(kGaugeFirstEntry[player] + cell, lit, lit, 0);
            }
        }
    }
    void Lamps(int player, int lit) {
        for (int lamp = 0; lamp < lit; lamp++) {
            Dac(kLampFirstEntry[player] + lamp, kLitLampColour[0], kLitLampColour[1], kLitLampColour[2]);
        }
    }
    // Every duel frame gives the pad light a new colour.
    void PadLight(uint8_t t) { Dac(kPadLightEntry, t, 62 - t, 62 - t); }
    void Fill(int x, int y, int width, int height, uint8_t colour) {
        for (int row = y; row < y + height; row++) {
            for (int column = x; column < x + width; column++) vga.memory()[row * pc::kScreenWidth + column] = colour;
        }
    }
    void Clear() { Fill(0, 8, pc::kScreenWidth, pc::kScreenHeight - 8, kSkyColour); }
    // Rotor image 0 of the player's chopper, the box's top-left at (x, y).
    void Chopper(int player, bool facingRight, int x, int y) {
        const bot::ChopperImage& image = GameLook().choppers[player][facingRight ? 6 : 0];
        for (int row = 0; row < bot::kBoxHeight; row++) {
            for (int column = 0; column < bot::kBoxWidth; column++) {
                vga.memory()[(y + row) * pc::kScreenWidth + x + column] = image.pixels[row * bot::kBoxWidth + column];
            }
        }
    }
    void Shot(int x, int y) { vga.memory()[y * pc::kScreenWidth + x] = kShotColour; }
    // The scheme's name in the player's field of the menu, opaque, as the menu draws it.
    void SchemeName(int player, int scheme) {
        const bot::Look& look = GameLook();
        for (int row = 0; row < bot::kCellSide; row++) {
            for (int x = 0; x < bot::kNameCells * bot::kCellSide; x++) {
                bool set = look.schemeNames[scheme][row][x / bot::kCellSide] & (0x80 >> (x % bot::kCellSide));
                vga.memory()[(look.schemeFieldY[player] + row) * pc::kScreenWidth + look.schemeFieldX + x] =
                    set ? kShotColour : kSkyColour;
            }
        }
    }

    pc::Vga vga;
};

}  // namespace bot_test
