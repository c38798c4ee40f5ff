// A million frames of random play on real battlefields, every frame checked against
// the duel's promises: choppers inside the screen, speeds, fuel and scores in range,
// no destroyed flag left over, nothing written beyond the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "data/files.h"
#include "duel/duel_loop.h"
#include "duel/state.h"
#include "duel_fixture.h"
#include "input/joystick.h"
#include "pc/machine.h"
#include "screen/draw.h"

namespace {

using duel_test::DuelTest;
using enum ControlScheme;

// Scan codes of up, right, down, left and fire for the two keyboard layouts.
constexpr uint8_t kLayouts[2][5] = {{72, 77, 80, 75, 54}, {19, 34, 33, 32, 42}};
// A stick that rests near the low end of the port's range keeps every reading short:
// resting it reads about 66, fully left or up 16, "right" or "down" about 116.
constexpr int kStickRest = -31130;
constexpr int kStickLow = -32768;
constexpr int kStickHigh = -29491;
constexpr int kFloorTop = 184;  // the top of the battlefields' bottom row of tiles

struct SoakCase {
    int battlefield;  // 1..50
    ControlScheme schemeOne, schemeTwo;
    bool openFloor;  // the bottom row of tiles cleared, so choppers meet the screen's edge
    int frames;
};

std::string Describe(const char* what, int player, int value) {
    std::ostringstream out;
    out << "player " << player + 1 << ": " << what << " " << value;
    return out.str();
}

// A chopper's heading is always one of the two: nothing leaves it still.
bool Moving(Heading heading) { return heading == Heading::TowardsSmaller || heading == Heading::TowardsLarger; }

// Empty when every promise holds.
std::string BrokenPromise() {
    if (Duel.DestroyedFlags != 0) return "destroyed flags left at the frame's end";
    if (Duel.PadLightPhase > 61) return "pad light phase past 61";
    for (int p = 0; p < kPlayers; p++) {
        const Chopper& c = Duel.Choppers[p];
        int column = PixelOf(c.X), row = PixelOf(c.Y);
        if (column < 1 || column > 303) return Describe("column", p, column);
        if (row < 9 || row + kChopperHeight > 200) return Describe("row", p, row);
        if (c.HorizontalSpeed > kMaxSpeed) return Describe("horizontal speed", p, c.HorizontalSpeed);
        if (c.VerticalSpeed > kMaxSpeed) return Describe("vertical speed", p, c.VerticalSpeed);
        if (!Moving(c.HorizontalDirection)) {
            return Describe("horizontal direction", p, static_cast<int>(c.HorizontalDirection));
        }
        if (!Moving(c.VerticalDirection)) {
            return Describe("vertical direction", p, static_cast<int>(c.VerticalDirection));
        }
        if (c.Fuel > kFullTank) return Describe("fuel", p, c.Fuel);
        if (c.Score > kWinningScore) return Describe("score", p, c.Score);
        if (c.FireCooldown > 3) return Describe("cooldown", p, c.FireCooldown);
        if (c.RotorCounter > 19) return Describe("rotor", p, c.RotorCounter);
    }
    return {};
}

class Soak : public DuelTest, public ::testing::WithParamInterface<SoakCase> {
protected:
    void StartDuel() {
        DrawBattlefield(static_cast<uint8_t>(GetParam().battlefield - 1));
        if (GetParam().openFloor) Fill(0, kFloorTop, 320, 200 - kFloorTop, 0);
        ResetDuel();
    }

    // Now and then a player picks a new set of held controls.
    void ChooseControls(uint8_t player, std::mt19937& random) {
        if (random() % 6 != 0) return;
        uint32_t held = random();
        // Up half the time and down a quarter: the choppers wander the whole battlefield.
        bool up = held & 1, right = held & 2, down = (held & 4) && (held & 8), left = held & 16, fire = held & 32;
        ControlScheme scheme = Duel.Choppers[player].Scheme;
        if (scheme == ControlScheme::Joystick) {
            int x = left ? kStickLow : right ? kStickHigh : kStickRest;
            int y = up ? kStickLow : down ? kStickHigh : kStickRest;
            machine().gamePort.Attach(pc::JoystickState{
                .present = true, .x = x, .y = y, .button1 = fire && (held & 128), .button2 = fire && !(held & 128)});
            return;
        }
        const bool actions[5] = {up, right, down, left, fire};
        for (int a = 0; a < 5; a++) Input.KeyStates[kLayouts[SchemeNumber(scheme)][a]] = actions[a] ? kKeyDown : 0;
    }
};

TEST_P(Soak, EveryFrameKeepsTheDuelsPromises) {
    const SoakCase& c = GetParam();
    Duel.Choppers[0].Scheme = c.schemeOne;
    Duel.Choppers[1].Scheme = c.schemeTwo;
    machine().gamePort.Attach(
        pc::JoystickState{.present = true, .x = kStickRest, .y = kStickRest, .button1 = false, .button2 = false});
    ASSERT_EQ(CalibrateJoystick(5), 1);
    StartDuel();
    std::mt19937 random(
        static_cast<uint32_t>(c.battlefield * 7919 + SchemeNumber(c.schemeOne) * 31 + SchemeNumber(c.schemeTwo)));
    int duels = 1, kills = 0, lowestRow = 0;
    for (int frame = 0; frame < c.frames; frame++) {
        ChooseControls(0, random);
        ChooseControls(1, random);
        int scores = Duel.Choppers[0].Score + Duel.Choppers[1].Score;
        RunDuelFrame();
        kills += Duel.Choppers[0].Score + Duel.Choppers[1].Score - scores;
        for (const Chopper& chopper : Duel.Choppers) lowestRow = std::max(lowestRow, PixelOf(chopper.Y));
        std::string broken = BrokenPromise();
        if (!broken.empty()) FAIL() << "frame " << frame << " of duel " << duels << ": " << broken;
        if (Duel.Choppers[0].Score == kWinningScore || Duel.Choppers[1].Score == kWinningScore) {
            StartDuel();
            duels++;
        }
    }
    for (int offset = pc::kScreenBytes; offset < pc::kVideoWindowBytes; offset++) {
        ASSERT_EQ(Screen()[offset], 0) << "written beyond the screen at " << offset;
    }
    EXPECT_GT(kills, 0) << "random play should destroy something";
    if (c.openFloor) {
        EXPECT_EQ(lowestRow, 189) << "some chopper should sink to the screen's bottom edge";
    }
    RecordProperty("kills", kills);
    RecordProperty("duels", duels);
}

std::string SoakName(const ::testing::TestParamInfo<SoakCase>& info) {
    const char* schemes[] = {"Keyboard1", "Keyboard2", "Joystick"};
    const SoakCase& c = info.param;
    return "Battlefield" + std::to_string(c.battlefield) + "_" + schemes[SchemeNumber(c.schemeOne)] + "_" +
           schemes[SchemeNumber(c.schemeTwo)] + (c.openFloor ? "_OpenFloor" : "");
}

// 1,000,000 frames in all.
INSTANTIATE_TEST_SUITE_P(Battlefields, Soak,
                         ::testing::Values(SoakCase{1, Keyboard1, Keyboard2, true, 100000},
                                           SoakCase{4, Joystick, Keyboard2, true, 100000},
                                           SoakCase{5, Keyboard1, Joystick, true, 100000},
                                           SoakCase{8, Joystick, Keyboard2, false, 100000},
                                           SoakCase{17, Keyboard1, Joystick, false, 100000},
                                           SoakCase{25, Keyboard2, Keyboard1, false, 100000},
                                           SoakCase{33, Joystick, Keyboard1, false, 100000},
                                           SoakCase{41, Keyboard1, Keyboard2, false, 100000},
                                           SoakCase{46, Keyboard2, Joystick, false, 100000},
                                           SoakCase{50, Keyboard1, Keyboard2, false, 100000}),
                         SoakName);

}  // namespace
