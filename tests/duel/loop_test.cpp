// The duel loop: drawing the choppers, the pad light, scores and lamps, the end of a duel.
#include <gtest/gtest.h>

#include "duel/duel_loop.h"
#include "duel/scoring.h"
#include "duel/state.h"
#include "duel_fixture.h"
#include "screen/draw.h"

namespace {

using duel_test::CentredTextShown;
using duel_test::CountPixels;
using duel_test::DuelTest;
using duel_test::kFloor;
using DuelLoop = DuelTest;

// The phase before the call, the colour it must give and the phase after it. One value serves for
// both green and blue.
struct PadLightCase {
    uint8_t phase, red, cyan, next;
};

class PadLight : public DuelTest, public ::testing::WithParamInterface<PadLightCase> {};

TEST_P(PadLight, FollowsTheRampFromCyanToRedAndBack) {
    // The colour belongs to the phase found on entry, and the phase moves on afterwards.
    Duel.PadLightPhase = GetParam().phase;
    CyclePadLight();
    ExpectDac(132, GetParam().red, GetParam().cyan, GetParam().cyan);
    EXPECT_EQ(Duel.PadLightPhase, GetParam().next);
}

// Up to phase 31 red is twice the phase, and from there on twice the distance to 62: phase 32
// gives 2 * (62 - 32) = 60. Cyan is 62 minus red. After phase 61 the cycle starts again at 0, so
// phases 0 and 31 are the two ends of the ramp.
INSTANTIATE_TEST_SUITE_P(Phases, PadLight,
                         ::testing::Values(PadLightCase{0, 0, 62, 1}, PadLightCase{1, 2, 60, 2},
                                           PadLightCase{30, 60, 2, 31}, PadLightCase{31, 62, 0, 32},
                                           PadLightCase{32, 60, 2, 33}, PadLightCase{60, 4, 58, 61},
                                           PadLightCase{61, 2, 60, 0}));

// The 11 rows of the box at (x, y) against the top 11 rows of a sprite sheet image.
bool BoxShowsImage(int x, int y, int image) {
    // Compares every pixel, colour 0 included, so anything that shows through the gaps of the
    // image makes it fail. Images lie kSpriteBytes apart in the sheet, in rows of 16.
    for (int r = 0; r < kChopperRows; r++) {
        for (int j = 0; j < 16; j++) {
            if (Screen()[(y + r) * 320 + x + j] != SpriteSheet[image * kSpriteBytes + r * 16 + j]) return false;
        }
    }
    return true;
}

struct ImageCase {
    uint8_t player;
    Facing facing;
    uint8_t rotorCounter;
    int image;
};

class ChopperImage : public DuelTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ChopperImage, FollowsPlayerFacingAndRotor) {
    const ImageCase& c = GetParam();
    Place(c.player, 100, 100);
    // Far enough away that the two boxes do not overlap, so the other image cannot spoil the
    // comparison.
    Place(1 - c.player, 200, 50);
    Duel.Choppers[c.player].Facing = c.facing;
    Duel.Choppers[c.player].RotorCounter = c.rotorCounter;
    DrawChoppers();
    EXPECT_TRUE(BoxShowsImage(100, 100, c.image));
}

// An image lasts two counter steps. Half the counter, from 0 to 5, runs through images 1 to 6, and
// from 6 to 9 back through 5 to 2. Player 2 adds 6 and facing right adds 13. Counter 18 for player
// 2 facing right is half 9, so 2 + 6 + 13 = 21.
INSTANTIATE_TEST_SUITE_P(Table, ChopperImage,
                         ::testing::Values(ImageCase{0, Facing::Left, 0, 1}, ImageCase{0, Facing::Left, 1, 1},
                                           ImageCase{0, Facing::Left, 11, 6}, ImageCase{0, Facing::Right, 12, 18},
                                           ImageCase{0, Facing::Right, 19, 15}, ImageCase{1, Facing::Left, 2, 8},
                                           ImageCase{1, Facing::Right, 10, 25}, ImageCase{1, Facing::Right, 18, 21}));

// The old boxes are cleared whole, then both drawn, player 2 over player 1.
TEST_F(DuelLoop, DrawingErasesWhereTheChoppersWereAndDrawsPlayerTwoOnTop) {
    Place(0, 100, 100);
    Place(1, 108, 105);
    // Place makes the previous position equal to the current one, so the old boxes are set apart
    // by hand, in sub-pixels of 1/128.
    Duel.Choppers[0].PreviousX = 50 << 7;
    Duel.Choppers[0].PreviousY = 60 << 7;
    Duel.Choppers[1].PreviousX = 250 << 7;
    Duel.Choppers[1].PreviousY = 20 << 7;
    // Floor reaches beyond both old boxes on every side, which shows where the erasing stops.
    Fill(40, 55, 40, 20, kFloor);
    Fill(245, 15, 30, 20, kFloor);
    DrawChoppers();
    for (int r = 0; r < 11; r++) {
        for (int j = 0; j < 16; j++) {
            EXPECT_EQ(Pixel(50 + j, 60 + r), 0);
            EXPECT_EQ(Pixel(250 + j, 20 + r), 0);
        }
    }
    EXPECT_EQ(Pixel(66, 60), kFloor) << "only the 16 x 11 box";
    EXPECT_EQ(Pixel(50, 71), kFloor);
    // Image 7 is player 2 facing left with the rotor counter at 0. Its box overlaps player 1's, so
    // it is complete only if it was drawn last.
    EXPECT_TRUE(BoxShowsImage(108, 105, 7));
}

TEST_F(DuelLoop, AKillScoresForTheOtherPlayerAndLightsItsNextLamp) {
    Duel.Choppers[1].Score = 3;
    // Bit 0 marks player 1 as destroyed, so the point goes to player 2.
    Duel.DestroyedFlags = 1;
    ResolveHits();
    EXPECT_EQ(Duel.Choppers[1].Score, 4);
    EXPECT_EQ(Duel.Choppers[0].Score, 0);
    // The lamp for score n is entry 95 + n for player 1 and 111 + n for player 2, here 111 + 4 =
    // 115. Entry 96, the first lamp of player 1, must stay unlit.
    ExpectDac(115, 63, 15, 7);
    const uint8_t* unlit = &SavedPalette[96 * 3];
    ExpectDac(96, unlit[0], unlit[1], unlit[2]);
    EXPECT_EQ(Duel.DestroyedFlags, 0);
}

TEST_F(DuelLoop, AScoreNeverPassesTen) {
    Duel.Choppers[0].Score = 10;
    SetPaletteEntry(106, 1, 2, 3);  // the entry an eleventh lamp would be
    Duel.DestroyedFlags = 2;
    ResolveHits();
    EXPECT_EQ(Duel.Choppers[0].Score, 10);
    ExpectDac(106, 1, 2, 3);
}

// Player 1 respawns away from player 2, then player 2 away from player 1's new place.
TEST_F(DuelLoop, BothDestroyedInOneFrameBothScoreAndRespawnOnOppositeSides) {
    // The two starting columns swap sides, so both respawn places are tried for each player.
    for (int columnOne : {100, 200}) {
        SetUp();
        Place(0, columnOne, 100);
        Place(1, 300 - columnOne, 100);
        Duel.DestroyedFlags = 3;
        RunToFrame(1);
        machine().AdvanceToNextInstant();  // past the retrace, as at the end of a frame
        uint64_t start = machine().frame();
        ResolveHits();
        // The explosions play one after the other. Played together they would take 52 retraces.
        EXPECT_EQ(machine().frame() - start, 104u) << "two explosions of 52 retraces";
        EXPECT_EQ(Duel.Choppers[0].Score, 1);
        EXPECT_EQ(Duel.Choppers[1].Score, 1);
        // Player 1 is placed first, by where player 2 was destroyed: with player 2 at column 200
        // it goes to column 4, 4 * 128 = 512, and with player 2 at column 100 to column 300, which
        // is 38400.
        EXPECT_EQ(Duel.Choppers[0].X, 300 - columnOne >= 159 ? 512 : 38400);
        EXPECT_NE(PixelOf(Duel.Choppers[0].X) < 159, PixelOf(Duel.Choppers[1].X) < 159);
    }
}

// The explosion plays where this frame's movement left the chopper, and its last step clears the box.
TEST_F(DuelLoop, AChopperThatCrashesExplodesWhereItBouncedTo) {
    Place(0, 100, 100);
    ParkOther(0);
    Fill(0, 111, 320, 89, kFloor);
    // One pixel a frame, straight into the floor that begins right below the box, so the first
    // frame is the crash.
    Duel.Choppers[0].VerticalSpeed = 128;
    Duel.Choppers[0].VerticalDirection = Heading::TowardsLarger;
    RunDuelFrame();
    EXPECT_EQ(Duel.Choppers[1].Score, 1);
    // Player 2 is parked at column 300, so the respawn is on the left at column 4.
    EXPECT_EQ(Duel.Choppers[0].X, 512) << "respawned";
    for (int r = 0; r < 11; r++) {
        for (int j = 0; j < 16; j++) EXPECT_EQ(Pixel(100 + j, 99 + r), 0) << "the box one row up after the bounce";
    }
    int skids = 0;
    for (int j = 0; j < 16; j++) skids += Pixel(100 + j, 110) != 0;
    EXPECT_GT(skids, 0) << "the row the box left keeps the skids drawn this frame";
    EXPECT_EQ(Pixel(100, 111), kFloor);
}

// Escape already held still lets one whole frame run, and no message follows.
TEST_F(DuelLoop, EscapeHeldAtTheStartEndsTheDuelAfterOneFrameWithoutAMessage) {
    Hold(pc::scan::kEscape);
    uint64_t start = machine().frame();
    RunDuel();
    EXPECT_LE(machine().frame() - start, 1u);
    // The light has moved by one phase and the first frame's gravity has turned the fall, which
    // together show that one frame ran in full.
    EXPECT_EQ(Duel.PadLightPhase, 1);
    EXPECT_EQ(Duel.Choppers[0].VerticalDirection, Heading::TowardsLarger);
    EXPECT_EQ(CountPixels(kTextColour), 0);
}

// The scores stand as they are before the deciding frame, and `destroyed` names the choppers hit
// in it, with bit 0 for player 1.
struct EndCase {
    uint8_t scoreOne, scoreTwo;
    uint8_t destroyed;
    const char* message;
};

class DuelEnd : public DuelTest, public ::testing::WithParamInterface<EndCase> {};

// Escape is held all along, so the message is drawn and the loop returns at once.
TEST_P(DuelEnd, TheTenthKillShowsTheResultAndThePrompt) {
    const EndCase& c = GetParam();
    Place(0, 100, 100);
    Place(1, 200, 100);
    Duel.Choppers[0].Score = c.scoreOne;
    Duel.Choppers[1].Score = c.scoreTwo;
    for (uint8_t player = 0; player < kPlayers; player++) {
        if (c.destroyed & DestroyedBit(player)) {
            // The opponent's shot waits inside the chopper, one column from its left edge, and has
            // no speed. It is still there when the first frame of RunDuel tests for hits, so the
            // kill goes through the normal scoring.
            Duel.Shots[1 - player][0] = Shot{.X = static_cast<uint16_t>(Duel.Choppers[player].X + 128),
                                             .Y = static_cast<uint16_t>(Duel.Choppers[player].Y),
                                             .HorizontalSpeed = 0,
                                             .VerticalSpeed = 0,
                                             .HorizontalDirection = ShotHeading::TowardsSmaller,
                                             .VerticalDirection = ShotHeading::TowardsSmaller,
                                             .Active = 1};
        }
    }
    Hold(pc::scan::kEscape);
    RunDuel();
    EXPECT_TRUE(CentredTextShown(c.message, 92)) << c.message;
    EXPECT_TRUE(CentredTextShown("PRESS ESC", 100));
}

// In the first case player 1 goes from 9 to 10 and wins. In the last it also reaches 10, but
// player 2 already has 10, and equal scores are a draw no matter who scored last.
INSTANTIATE_TEST_SUITE_P(Results, DuelEnd,
                         ::testing::Values(EndCase{9, 0, 2, "PLAYER 1 WON"}, EndCase{4, 9, 1, "PLAYER 2 WON"},
                                           EndCase{9, 9, 3, "DRAW GAME"}, EndCase{9, 10, 2, "DRAW GAME"}));

}  // namespace
