// Fuel: refuelling under the chopper's middle column, the burn and the empty tank.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "duel/duel_loop.h"
#include "duel/flight.h"
#include "duel/fuel.h"
#include "duel/state.h"
#include "duel_fixture.h"

namespace {

using duel_test::DuelTest;
using duel_test::kFloor;
using duel_test::kPad;
using Fuel = DuelTest;

// Both pad columns are inclusive and count from the left edge of the box. The two fuel values are
// before and after one MoveChoppers.
struct RefuelCase {
    const char* what;
    int padFrom, padTo;  // box columns (0..15) over pad, the rest of the floor plain ground
    uint8_t padColour;
    uint8_t fuel, expectFuel;
};

class Refuelling : public DuelTest, public ::testing::WithParamInterface<RefuelCase> {};

TEST_P(Refuelling, NeedsAPadColourUnderColumnEightAndStopsAtThirtyTwo) {
    const RefuelCase& c = GetParam();
    for (uint8_t player = 0; player < kPlayers; player++) {
        // Starts player 2's round from a fresh duel, without the floor, fuel and palette of player
        // 1's.
        SetUp();
        Place(player, 100, 100);
        ParkOther(player);
        Duel.Choppers[player].VerticalDirection = Heading::TowardsLarger;
        // Plain ground goes under the whole box first and the pad is painted over part of it, so
        // the order of these two fills matters.
        Fill(90, 111, 40, 1, kFloor);
        Fill(100 + c.padFrom, 111, c.padTo - c.padFrom + 1, 1, c.padColour);
        Duel.Choppers[player].Fuel = c.fuel;
        // The entries 32 to 95 are the two fuel bars, 32 entries for each player. A uniform 1, 1,
        // 1 makes each entry written by the refuelling stand out.
        for (int entry = 32; entry < 96; entry++) SetPaletteEntry(entry, 1, 1, 1);
        MoveChoppers();
        EXPECT_EQ(Duel.Choppers[player].Fuel, c.expectFuel) << c.what << ", player " << int(player) + 1;
        if (c.expectFuel > c.fuel) {
            // Both bars take their lit colours from player 1's part of the saved palette. Going
            // from 10 to 11 units lights entry 42 for player 1 and entry 74 for player 2, both
            // with saved colour 42.
            const uint8_t* lit = &SavedPalette[(31 + c.expectFuel) * 3];
            ExpectDac(static_cast<uint8_t>(31 + 32 * player + c.expectFuel), lit[0], lit[1], lit[2]);
        }
        int changed = 0;
        for (int entry = 32; entry < 96; entry++) changed += WorkingPalette[entry * 3] != 1;
        // One entry changes for a unit gained and none otherwise, so the rest of both bars must be
        // left alone.
        EXPECT_EQ(changed, c.expectFuel - c.fuel) << c.what;
    }
}

// Column 8 alone decides: a pad there is enough, and pads on either side of it give nothing. The
// colours 128 and 132 count as pad, while 127 and 133 lie just outside the range.
INSTANTIATE_TEST_SUITE_P(Table, Refuelling,
                         ::testing::Values(RefuelCase{"pad under the whole chopper", 0, 15, kPad, 10, 11},
                                           RefuelCase{"pad under column 8 only", 8, 8, kPad, 0, 1},
                                           RefuelCase{"pad light colour", 8, 8, 132, 31, 32},
                                           RefuelCase{"a full tank takes no more", 0, 15, kPad, 32, 32},
                                           RefuelCase{"pad under columns 0..7 only", 0, 7, kPad, 5, 5},
                                           RefuelCase{"pad under columns 9..15 only", 9, 15, kPad, 5, 5},
                                           RefuelCase{"colour 127 is no pad", 0, 15, 127, 5, 5},
                                           RefuelCase{"colour 133 is no pad", 0, 15, 133, 5, 5}));

TEST_F(Fuel, AnEmptyTankFillsInThirtyTwoFramesOnAPad) {
    Place(0, 100, 100);
    ParkOther(0);
    Fill(100, 111, 16, 1, kPad);
    Duel.Choppers[0].Fuel = 0;
    // MoveChoppers adds one unit a call and no fuel is burnt here. The eight calls after the 32nd
    // check that the tank stays at 32.
    for (int frame = 1; frame <= 40; frame++) {
        MoveChoppers();
        EXPECT_EQ(Duel.Choppers[0].Fuel, std::min(frame, 32));
    }
}

// Frame 1 is the first after a reset: a unit burns every 256 frames, and once the tank is
// empty the chopper is destroyed every time the countdown runs out.
TEST_F(Fuel, BurnsAUnitEveryTwoHundredFiftySixFramesThenDestroysTheChopper) {
    for (uint8_t player = 0; player < kPlayers; player++) {
        SetUp();
        std::vector<int> burnt, destroyed;
        // 8704 is 34 * 256. The 32 units last until frame 8192, the next countdown ends at 8448
        // with an empty tank, and one more ends at 8704.
        for (int frame = 1; frame <= 8704; frame++) {
            uint8_t fuel = Duel.Choppers[player].Fuel;
            BurnFuel(player);
            if (Duel.Choppers[player].Fuel != fuel) {
                burnt.push_back(frame);
                // The unit that goes dark is numbered by the fuel before the burn: the first one,
                // 32, is entry 63 for player 1 and entry 95 for player 2.
                ExpectDac(static_cast<uint8_t>(31 + 32 * player + fuel), 0, 0, 0);
            }
            if (Duel.DestroyedFlags) {
                destroyed.push_back(frame);
                EXPECT_EQ(Duel.DestroyedFlags, DestroyedBit(player));
            }
            // Nothing in this loop resolves hits, so the flag would stay set and make the
            // following frames look like destructions too.
            Duel.DestroyedFlags = 0;
        }
        std::vector<int> everyUnit;
        for (int k = 1; k <= 32; k++) everyUnit.push_back(256 * k);
        EXPECT_EQ(burnt, everyUnit) << "player " << int(player) + 1;
        EXPECT_EQ(destroyed, (std::vector<int>{8448, 8704})) << "player " << int(player) + 1;
        EXPECT_EQ(Duel.Choppers[1 - player].Fuel, 32);
    }
}

// Refuelling comes before the burn in a frame, so the tank is full again at once.
TEST_F(Fuel, AChopperStandingOnAPadStaysFull) {
    Place(0, 100, 100);
    Place(1, 200, 100);
    Fill(100, 111, 16, 1, kPad);
    // The second chopper stands on ground that is no pad, as a comparison that burns without
    // refuelling.
    Fill(200, 111, 16, 1, kFloor);
    for (Chopper& c : Duel.Choppers) c.VerticalDirection = Heading::TowardsLarger;
    for (int frame = 1; frame <= 600; frame++) {
        RunDuelFrame();
        // In frame 256 the refuelling finds a full tank and the burn then takes a unit, so the
        // frame ends with 31. Frame 257 puts it back.
        EXPECT_EQ(Duel.Choppers[0].Fuel, frame % 256 == 0 ? 31 : 32) << "frame " << frame;
    }
    // 600 frames hold two burns, at 256 and 512, so 32 becomes 30.
    EXPECT_EQ(Duel.Choppers[1].Fuel, 30);
}

}  // namespace
