// The duel's state: reset, respawn, the fuel gauge refill and the rotor.
#include <gtest/gtest.h>

#include <cstring>

#include "duel/state.h"
#include "duel_fixture.h"

namespace {

using duel_test::DuelTest;
using DuelState = DuelTest;

// What a reset and a respawn both give a chopper: row 12, at rest, a full tank.
void ExpectStartOfFlight(const Chopper& c) {
    // Positions hold 128 units to the pixel, so row 12 is 12 * 128 = 1536. X and Facing are left
    // to the callers, because a reset sets them by player and a respawn by where the other chopper
    // is.
    EXPECT_EQ(c.Y, 1536);
    EXPECT_EQ(c.HorizontalSpeed, 0);
    EXPECT_EQ(c.VerticalSpeed, 0);
    // A chopper at rest still needs one of the two headings, so both are checked even though the
    // speeds are 0.
    EXPECT_EQ(c.HorizontalDirection, Heading::TowardsSmaller);
    EXPECT_EQ(c.VerticalDirection, Heading::TowardsSmaller);
    EXPECT_EQ(c.FireCooldown, 0);
    EXPECT_EQ(c.Fuel, 32);
    EXPECT_EQ(c.FuelCountdown, 255);
}

TEST_F(DuelState, ResetStartsBothChoppersInTheTopCornersFacingEachOtherAndKeepsTheSchemes) {
    // Each field except Scheme starts with a value the reset must change, so a field it passes
    // over fails its check below. Scheme is the one that has to survive.
    Duel.Choppers[0] = Chopper{.X = 1,
                               .Y = 2,
                               .PreviousX = 3,
                               .PreviousY = 4,
                               .RotorCounter = 5,
                               .Facing = Facing::Left,
                               .HorizontalSpeed = 6,
                               .VerticalSpeed = 7,
                               .HorizontalDirection = Heading::TowardsLarger,
                               .VerticalDirection = Heading::TowardsLarger,
                               .Scheme = ControlScheme::Joystick,
                               .FireCooldown = 3,
                               .Fuel = 4,
                               .FuelCountdown = 5,
                               .Score = 9};
    // The two schemes differ, so a reset that gave both players the same one would be caught.
    Duel.Choppers[1].Scheme = ControlScheme::Keyboard1;
    // The seven fields hold 1 to 7, with the headings cast from plain numbers, so that no field is
    // zero already and each one left uncleared shows in the byte comparison below.
    Duel.Shots[1][7] = Shot{.X = 1,
                            .Y = 2,
                            .HorizontalSpeed = 3,
                            .VerticalSpeed = 4,
                            .HorizontalDirection = static_cast<ShotHeading>(5),
                            .VerticalDirection = static_cast<ShotHeading>(6),
                            .Active = 7};
    Duel.ShotTrails[0][3] = ShotTrail{.X = 8, .Y = 9};
    // Bit 0 stands for player 1 and bit 1 for player 2, so 3 marks both as destroyed.
    Duel.DestroyedFlags = 3;
    Duel.PadLightPhase = 40;
    // Entry 40 lies among player 1's fuel gauge cells, 32..63. The reset has to undo this colour
    // before the two palettes can match at the end.
    SetPaletteEntry(40, 1, 2, 3);

    ResetDuel();

    const Chopper& one = Duel.Choppers[0];
    const Chopper& two = Duel.Choppers[1];
    // 512 / 128 is column 4 and 38400 / 128 is column 300. With a box 16 columns wide, that leaves
    // four free columns at either edge of the 320-column screen.
    EXPECT_EQ(one.X, 512);
    EXPECT_EQ(two.X, 38400);
    for (const Chopper& c : Duel.Choppers) {
        ExpectStartOfFlight(c);
        // A reset moves the previous position along with the new one. A respawn does not, as the
        // RespawnSide test shows.
        EXPECT_EQ(c.PreviousX, c.X);
        EXPECT_EQ(c.PreviousY, c.Y);
        EXPECT_EQ(c.RotorCounter, 0);
        EXPECT_EQ(c.Score, 0);
    }
    EXPECT_EQ(one.Facing, Facing::Right);
    EXPECT_EQ(two.Facing, Facing::Left);
    EXPECT_EQ(one.Scheme, ControlScheme::Joystick);
    EXPECT_EQ(two.Scheme, ControlScheme::Keyboard1);
    // A cleared slot is zero in all its fields, so comparing whole arrays covers every slot of
    // both players and not just the two filled above.
    Shot noShots[kPlayers][kShotSlots] = {};
    ShotTrail noTrails[kPlayers][kShotSlots] = {};
    EXPECT_EQ(std::memcmp(Duel.Shots, noShots, sizeof Duel.Shots), 0);
    EXPECT_EQ(std::memcmp(Duel.ShotTrails, noTrails, sizeof Duel.ShotTrails), 0);
    EXPECT_EQ(Duel.DestroyedFlags, 0);
    EXPECT_EQ(Duel.PadLightPhase, 0);
    EXPECT_EQ(std::memcmp(WorkingPalette, SavedPalette, kPaletteBytes), 0) << "the working palette is restored";
}

// The units differ: otherColumn is a pixel column handed to Place, while x is the expected
// position in 128ths of a pixel.
struct RespawnCase {
    int otherColumn;
    uint16_t x;
    Facing facing;
};

class RespawnSide : public DuelTest, public ::testing::WithParamInterface<RespawnCase> {};

TEST_P(RespawnSide, PutsTheChopperOnTheSideAwayFromTheOther) {
    // Both players run through the same case, which shows that the side depends on the other
    // chopper's column and not on the player's number.
    for (uint8_t player = 0; player < kPlayers; player++) {
        Place(1 - player, GetParam().otherColumn, 100, 127);
        Chopper& c = Duel.Choppers[player];
        // The fields a respawn must set start with other values, apart from Facing, which matches
        // in half the cases. Those it must keep hold values it would not produce by clearing them,
        // such as rotor 13 and score 4.
        c = Chopper{.X = 9000,
                    .Y = 9000,
                    .PreviousX = 7000,
                    .PreviousY = 7000,
                    .RotorCounter = 13,
                    .Facing = Facing::Right,
                    .HorizontalSpeed = 100,
                    .VerticalSpeed = 90,
                    .HorizontalDirection = Heading::TowardsLarger,
                    .VerticalDirection = Heading::TowardsLarger,
                    .Scheme = ControlScheme::Keyboard2,
                    .FireCooldown = 2,
                    .Fuel = 0,
                    .FuelCountdown = 3,
                    .Score = 4};
        RespawnChopper(player);
        EXPECT_EQ(c.X, GetParam().x);
        EXPECT_EQ(c.Facing, GetParam().facing);
        ExpectStartOfFlight(c);
        // Left as they were: the next frame erases where the chopper was last drawn.
        EXPECT_EQ(c.PreviousX, 7000);
        EXPECT_EQ(c.PreviousY, 7000);
        EXPECT_EQ(c.RotorCounter, 13);
        // The score has to outlive a respawn, since the duel goes on; a reset is what clears it.
        EXPECT_EQ(c.Score, 4);
        EXPECT_EQ(c.Scheme, ControlScheme::Keyboard2);
    }
}

// The side changes between columns 158 and 159. With the other chopper at 158 the respawn is at
// column 300, 142 columns away; at 159 it is at column 4, 155 columns away. Columns 1 and 303 are
// the ends of the range a chopper may reach.
INSTANTIATE_TEST_SUITE_P(OtherChopperColumn, RespawnSide,
                         ::testing::Values(RespawnCase{1, 38400, Facing::Left}, RespawnCase{158, 38400, Facing::Left},
                                           RespawnCase{159, 512, Facing::Right}, RespawnCase{303, 512, Facing::Right}));

TEST_F(DuelState, RespawnLeavesTheChoppersShotsFlyingAndIgnoresOtherPlayers) {
    // The trail set below lies one step behind this shot: 5000 - 128 = 4872.
    Duel.Shots[0][2] = Shot{.X = 5000,
                            .Y = 3000,
                            .HorizontalSpeed = 128,
                            .VerticalSpeed = 0,
                            .HorizontalDirection = ShotHeading::TowardsLarger,
                            .VerticalDirection = ShotHeading::TowardsLarger,
                            .Active = 1};
    Duel.ShotTrails[0][2] = ShotTrail{.X = 4872, .Y = 3000};
    Chopper before[kPlayers];
    // The copy is taken before any respawn, so the comparison shows a change to any field of
    // either chopper.
    std::memcpy(before, Duel.Choppers, sizeof Duel.Choppers);
    // Valid players are 0 and 1. The calls try the first number past them and the largest a
    // uint8_t holds, and both must return without touching a chopper.
    RespawnChopper(2);
    RespawnChopper(255);
    EXPECT_EQ(std::memcmp(before, Duel.Choppers, sizeof Duel.Choppers), 0);
    // A real respawn has to wait until after the comparison, because it does change chopper 0. Its
    // shot and trail must come through it unchanged.
    RespawnChopper(0);
    EXPECT_EQ(Duel.Shots[0][2].Active, 1);
    EXPECT_EQ(Duel.Shots[0][2].X, 5000);
    EXPECT_EQ(Duel.ShotTrails[0][2].X, 4872);
}

// Both players' cells take the lit colours of saved entries 32..63: player 2's own are never used.
TEST_F(DuelState, RefillFuelGaugeLightsEveryCellInPlayerOnesSavedColours) {
    // Entries 32..63 are player 1's gauge and 64..95 player 2's. Blacking out both means that a
    // cell can only pass if the refill lights it.
    for (int entry = 32; entry < 96; entry++) SetPaletteEntry(entry, 0, 0, 0);
    // Three bytes make one entry, so entry 64 starts at byte 192. XOR with a nonzero value gives a
    // different byte whatever colour is saved, and 0x15 stays within the six bits of a VGA colour
    // component.
    SavedPalette[64 * 3] = SavedPalette[32 * 3] ^ 0x15;  // player 2's first cell saved differently
    for (uint8_t player = 0; player < kPlayers; player++) {
        RefillFuelGauge(player);
        for (int cell = 0; cell < 32; cell++) {
            // The player is left out of this index on purpose but is part of the entry checked
            // below. For player 2's cell 5, saved entry 37 is expected in DAC entry 32 + 32 + 5 =
            // 69.
            const uint8_t* saved = &SavedPalette[(32 + cell) * 3];
            ExpectDac(static_cast<uint8_t>(32 + 32 * player + cell), saved[0], saved[1], saved[2]);
        }
    }
}

TEST_F(DuelState, TheRotorCountsToNineteenAndStartsAgain) {
    // The counter has twenty values, 0 to 19. Twenty-one calls go once round and one step further,
    // so both the return to 0 and the fresh start are seen.
    for (int expected : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 1}) {
        AdvanceRotor(1);
        EXPECT_EQ(Duel.Choppers[1].RotorCounter, expected);
    }
    // Advancing player 2's rotor must not turn player 1's.
    EXPECT_EQ(Duel.Choppers[0].RotorCounter, 0);
    Duel.Choppers[0].RotorCounter = 200;  // out of range: starts again
    AdvanceRotor(0);
    EXPECT_EQ(Duel.Choppers[0].RotorCounter, 0);
}

}  // namespace
