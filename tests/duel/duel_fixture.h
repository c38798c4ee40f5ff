#pragma once
// A duel on a machine with virtual time: the game's data loaded, every key
// up, no joystick, an empty screen and a fresh duel. Scenes are painted by
// hand: colour 0 sky, colour 1 floor, 128 a landing pad.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "data/files.h"
#include "duel/state.h"
#include "input/controls.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "screen/text.h"
#include "screen/vga_services.h"
#include "support/machine_fixture.h"
#include "support/screen_text.h"

namespace duel_test {

constexpr uint8_t kSky = 0;
constexpr uint8_t kFloor = 1;
constexpr uint8_t kPad = 128;

// The game's data, every key up, no joystick, an empty screen and a fresh duel on the keyboards.
inline void StartEmptyDuel() {
    LoadDataFiles(WorkingPalette);
    SavePalette();
    ClearKeyStates();
    Input.Joystick = JoystickState{};
    std::memset(Screen(), kSky, pc::kScreenBytes);
    Duel.Choppers[0].Scheme = ControlScheme::Keyboard1;
    Duel.Choppers[1].Scheme = ControlScheme::Keyboard2;
    ResetDuel();
    LoadPaletteToDac();
}

// Whether the duel's message `text` is centred at `row`, drawn over the battlefield.
inline ::testing::AssertionResult CentredTextShown(std::string_view text, int row) {
    return test::ShowsCentredText(Screen(), row, Font, text, test::Backdrop::GlyphsOnly);
}

inline int CountPixels(uint8_t colour) {
    int n = 0;
    for (int i = 0; i < pc::kScreenBytes; i++) n += Screen()[i] == colour;
    return n;
}

class DuelTest : public test::MachineTest {
protected:
    void SetUp() override { StartEmptyDuel(); }

    static void Fill(int x, int y, int width, int height, uint8_t colour) {
        for (int row = y; row < y + height; row++) std::memset(&Screen()[row * pc::kScreenWidth + x], colour, width);
    }
    static uint8_t Pixel(int x, int y) { return Screen()[y * pc::kScreenWidth + x]; }
    static void Hold(uint8_t scanCode) { Input.KeyStates[scanCode] = kKeyDown; }
    static void Release(uint8_t scanCode) { Input.KeyStates[scanCode] = 0; }

    // Puts a chopper's top-left pixel at (column, row), at rest; `remainder` sub-pixels right and down.
    static void Place(int player, int column, int row, int remainder = 0) {
        Chopper& c = Duel.Choppers[player];
        c.X = static_cast<uint16_t>((column << kSubPixelShift) + remainder);
        c.Y = static_cast<uint16_t>((row << kSubPixelShift) + remainder);
        c.PreviousX = c.X;
        c.PreviousY = c.Y;
        c.HorizontalSpeed = c.VerticalSpeed = 0;
        c.HorizontalDirection = c.VerticalDirection = Heading::TowardsSmaller;
    }
    // The other chopper parked out of the way, in the top right corner.
    static void ParkOther(int player) { Place(1 - player, 300, 12); }

    static void ExpectDac(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
        const auto& dac = pc::Machine::Current().vga.dac();
        EXPECT_EQ(dac[entry * 3], red) << "entry " << int(entry);
        EXPECT_EQ(dac[entry * 3 + 1], green) << "entry " << int(entry);
        EXPECT_EQ(dac[entry * 3 + 2], blue) << "entry " << int(entry);
    }
};

}  // namespace duel_test
