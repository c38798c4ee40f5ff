// Shots: firing into slots, flight, the shot step and the hit box.
#include <gtest/gtest.h>

#include <cstring>

#include "duel/duel_loop.h"
#include "duel/flight.h"
#include "duel/shots.h"
#include "duel/state.h"
#include "duel_fixture.h"

namespace {

// A shot in flight at (x, y), at the shot speed along its row towards `direction`.
Shot LevelShot(uint16_t x, uint16_t y, ShotHeading direction) {
    // The position is in sub-pixels, 128 to a pixel, and speed 128 is one column a frame. With a
    // vertical speed of 0 the vertical direction has no effect.
    return Shot{.X = x,
                .Y = y,
                .HorizontalSpeed = 128,
                .VerticalSpeed = 0,
                .HorizontalDirection = direction,
                .VerticalDirection = ShotHeading::TowardsSmaller,
                .Active = 1};
}

using duel_test::CountPixels;
using duel_test::DuelTest;
using duel_test::kFloor;
using ShotRules = DuelTest;

// Marks slots as busy and leaves their other fields as they are, which is enough for tests that
// look for a free slot.
void ActivateSlots(int player, std::initializer_list<int> slots) {
    for (int slot : slots) Duel.Shots[player][slot].Active = 1;
}

TEST_F(ShotRules, FireTakesTheLowestFreeSlotAndDoesNothingWhenAllAreBusy) {
    // The gap at slot 1 lies between two busy slots, so taking the first free one differs from
    // adding after the last busy one.
    ActivateSlots(0, {0, 2});
    FireShot(0);
    EXPECT_EQ(Duel.Shots[0][1].Active, 1);
    EXPECT_EQ(Duel.Shots[0][3].Active, 0);
    EXPECT_EQ(Duel.Choppers[0].FireCooldown, 3);

    ActivateSlots(1, {0, 1, 2, 3, 4, 5, 6, 7});
    Shot before[kPlayers][kShotSlots];
    // A copy of both players' slots byte for byte. `before` has the same dimensions as Duel.Shots,
    // which the sizes here rely on.
    std::memcpy(before, Duel.Shots, sizeof Duel.Shots);
    FireShot(1);
    // 2 is no player, as the players are 0 and 1. The call must return without touching a slot.
    FireShot(2);
    EXPECT_EQ(std::memcmp(before, Duel.Shots, sizeof Duel.Shots), 0);
    // The cooldown starts with a shot that was really fired, as for player 1 above, and not with a
    // failed attempt.
    EXPECT_EQ(Duel.Choppers[1].FireCooldown, 0);
}

// The chopper's position and motion before firing, and the position and row heading the new shot
// must have, all positions in sub-pixels.
struct FireCase {
    Facing facing;
    uint16_t x, y;
    uint8_t verticalSpeed;
    Heading verticalDirection;
    uint16_t expectX, expectY;
    ShotHeading expectHeading;  // along the row
};

class Fire : public DuelTest, public ::testing::WithParamInterface<FireCase> {};

// Two pixels clear of the facing side, seven rows down; the column's remainder is dropped,
// the row's kept; the chopper's vertical motion goes with the shot, and its trail is left alone.
TEST_P(Fire, FillsTheSlotFromTheChopper) {
    const FireCase& c = GetParam();
    Chopper& chopper = Duel.Choppers[0];
    chopper.X = c.x;
    chopper.Y = c.y;
    chopper.Facing = c.facing;
    chopper.VerticalSpeed = c.verticalSpeed;
    chopper.VerticalDirection = c.verticalDirection;
    // Values no shot here would produce, so a write to the trail would be noticed.
    Duel.ShotTrails[0][0] = ShotTrail{.X = 111, .Y = 222};
    FireShot(0);
    const Shot& shot = Duel.Shots[0][0];
    EXPECT_EQ(shot.X, c.expectX);
    EXPECT_EQ(shot.Y, c.expectY);
    EXPECT_EQ(shot.HorizontalSpeed, 128);
    EXPECT_EQ(shot.HorizontalDirection, c.expectHeading);
    EXPECT_EQ(shot.VerticalSpeed, c.verticalSpeed);
    // Choppers and shots have separate heading types, and ShotHeadingOf translates from one to the
    // other.
    EXPECT_EQ(shot.VerticalDirection, ShotHeadingOf(c.verticalDirection));
    EXPECT_EQ(shot.Active, 1);
    EXPECT_EQ(Duel.ShotTrails[0][0].X, 111);
    EXPECT_EQ(Duel.ShotTrails[0][0].Y, 222);
}

// Facing left from column 100 with remainder 77 the shot starts at 98 * 128, and facing right at
// column 100 + 17 = 117. The row goes from 50 * 128 + 5 to 57 * 128 + 5. From column 1 facing left
// the result is -128, which wraps to 65408 in 16 bits. From column 303 facing right it is column
// 320, already off the screen, and the slot is filled all the same.
INSTANTIATE_TEST_SUITE_P(Table, Fire,
                         ::testing::Values(FireCase{Facing::Left, 100 * 128 + 77, 50 * 128 + 5, 0,
                                                    Heading::TowardsSmaller, 98 * 128, 57 * 128 + 5,
                                                    ShotHeading::TowardsSmaller},
                                           FireCase{Facing::Right, 100 * 128 + 77, 50 * 128, 40, Heading::TowardsLarger,
                                                    117 * 128, 57 * 128, ShotHeading::TowardsLarger},
                                           FireCase{Facing::Left, 128, 1152, 3, Heading::TowardsSmaller, 65408, 2048,
                                                    ShotHeading::TowardsSmaller},
                                           FireCase{Facing::Right, 303 * 128, 1152, 0, Heading::TowardsSmaller,
                                                    320 * 128, 2048, ShotHeading::TowardsLarger}));

// The shot step finds a new shot one column further on, at k - 3 or k + 18.
TEST_F(ShotRules, ANewShotIsMovedBeforeItsFirstStep) {
    Place(0, 100, 100);
    Place(1, 200, 100);
    Duel.Choppers[0].Facing = Facing::Right;
    Duel.Choppers[1].Facing = Facing::Left;
    Fill(0, 111, 320, 1, kFloor);
    Hold(pc::scan::kRightShift);
    Hold(pc::scan::kLeftShift);
    ApplyControls();
    // MoveChoppers carries the shots along as well, so there is no separate MoveShots here. The
    // shots fired at columns 117 and 198 reach 118 and 197 before the step first tests and draws
    // them.
    MoveChoppers();
    RunShotStep();
    EXPECT_EQ(Pixel(118, 107), kShotColour);
    EXPECT_EQ(Pixel(197, 107), kShotColour);
    // Two pixels in all: nothing was drawn at the columns where the shots were created.
    EXPECT_EQ(CountPixels(kShotColour), 2);
}

// A shot just before the move that takes it out. The horizontal speed is fixed at 128, so the
// cases vary the position, the headings and the vertical speed.
struct LeavingCase {
    const char* what;
    uint16_t x, y;
    ShotHeading horizontalDirection;
    uint16_t verticalSpeed;
    ShotHeading verticalDirection;
};

class LeavingShot : public DuelTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingShot, EndsAtItsStepWithoutDrawing) {
    const LeavingCase& c = GetParam();
    Place(0, 150, 100);
    Place(1, 150, 150);
    Duel.Shots[0][0] = Shot{.X = c.x,
                            .Y = c.y,
                            .HorizontalSpeed = 128,
                            .VerticalSpeed = c.verticalSpeed,
                            .HorizontalDirection = c.horizontalDirection,
                            .VerticalDirection = c.verticalDirection,
                            .Active = 1};
    // The move takes the shot over the edge and does not end it. Ending it is left to the step
    // that follows.
    MoveShots();
    RunShotStep();
    EXPECT_EQ(Duel.Shots[0][0].Active, 0) << c.what;
    // The choppers were placed but not drawn, so a screen without a trace of the shot is entirely
    // colour 0.
    EXPECT_EQ(CountPixels(0), pc::kScreenBytes) << c.what;
    EXPECT_EQ(Duel.DestroyedFlags, 0) << c.what;
}

// Positions are unsigned 16-bit values, so leaving on the left or at the top gives a large number
// and not a negative one: 50 - 128 wraps to 65458, which is column 511. At the bottom, row 199
// plus 128 sub-pixels is row 200, the first one below the screen.
INSTANTIATE_TEST_SUITE_P(Edges, LeavingShot,
                         ::testing::Values(LeavingCase{"past column 0, wrapped", 0 * 128 + 50, 100 * 128,
                                                       ShotHeading::TowardsSmaller, 0, ShotHeading::TowardsSmaller},
                                           LeavingCase{"fired at column 320", 320 * 128, 100 * 128,
                                                       ShotHeading::TowardsLarger, 0, ShotHeading::TowardsSmaller},
                                           LeavingCase{"past column 319", 319 * 128, 100 * 128,
                                                       ShotHeading::TowardsLarger, 0, ShotHeading::TowardsSmaller},
                                           LeavingCase{"through the top, wrapped", 50 * 128, 60,
                                                       ShotHeading::TowardsLarger, 128, ShotHeading::TowardsSmaller},
                                           LeavingCase{"through the bottom", 50 * 128, 199 * 128,
                                                       ShotHeading::TowardsLarger, 128, ShotHeading::TowardsLarger}));

// Gravity is for the choppers. The level shot must stay on its row, and the falling one must not
// gain speed.
TEST_F(ShotRules, AShotFlyingLevelOrFallingKeepsItsVerticalSpeed) {
    Place(0, 150, 20);
    Place(1, 150, 40);
    Duel.Shots[0][0] = LevelShot(10 * 128, 100 * 128, ShotHeading::TowardsLarger);
    Duel.Shots[1][3] = Shot{.X = 300 * 128,
                            .Y = 60 * 128,
                            .HorizontalSpeed = 128,
                            .VerticalSpeed = 40,
                            .HorizontalDirection = ShotHeading::TowardsSmaller,
                            .VerticalDirection = ShotHeading::TowardsLarger,
                            .Active = 1};
    // MoveShots runs alone, without the step that could end or draw a shot. The second shot falls
    // 40 sub-pixels a frame, 400 over the ten frames, and never faster.
    for (int frame = 1; frame <= 10; frame++) {
        MoveShots();
        EXPECT_EQ(Duel.Shots[0][0].X, (10 + frame) * 128);
        EXPECT_EQ(Duel.Shots[0][0].Y, 100 * 128);
        EXPECT_EQ(Duel.Shots[1][3].X, (300 - frame) * 128);
        EXPECT_EQ(Duel.Shots[1][3].Y, 60 * 128 + 40 * frame);
    }
}

struct HeadingCase {
    uint16_t code;  // what both heading words of the shot hold
    int moved;      // pixels along each axis after one move
};

class HeadingCode : public DuelTest, public ::testing::WithParamInterface<HeadingCase> {};

// Only the two codes move a shot; still and any other word leave it, 257 and 258 as well,
// whose low bytes are the two codes.
TEST_P(HeadingCode, MovesAShotOnlyTowardsSmallerOrLarger) {
    // The cast puts words into the heading that have no enumerator, such as 3 or 257.
    const ShotHeading heading = static_cast<ShotHeading>(GetParam().code);
    Duel.Shots[0][0] = Shot{.X = 100 * 128,
                            .Y = 100 * 128,
                            .HorizontalSpeed = 128,
                            .VerticalSpeed = 128,
                            .HorizontalDirection = heading,
                            .VerticalDirection = heading,
                            .Active = 1};
    // At speed 128 a move is a whole pixel, so code 1 gives 99 and code 2 gives 101 on both axes,
    // and any other code leaves 100.
    MoveShots();
    EXPECT_EQ(Duel.Shots[0][0].X, (100 + GetParam().moved) * 128) << "code " << GetParam().code;
    EXPECT_EQ(Duel.Shots[0][0].Y, (100 + GetParam().moved) * 128) << "code " << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Codes, HeadingCode,
                         ::testing::Values(HeadingCase{0, 0}, HeadingCase{1, -1}, HeadingCase{2, 1}, HeadingCase{3, 0},
                                           HeadingCase{255, 0}, HeadingCase{257, 0}, HeadingCase{258, 0}));

// The trail is erased only while it still holds the shot colour.
TEST_F(ShotRules, TheStepErasesTheTrailButNotAPixelDrawnOverIt) {
    Place(0, 150, 20);
    Place(1, 150, 150);
    Duel.Shots[0][0] = LevelShot(10 * 128, 100 * 128, ShotHeading::TowardsLarger);
    // A step without a move before it: the shot is drawn where it was created and its trail now
    // points there.
    RunShotStep();
    EXPECT_EQ(Pixel(10, 100), kShotColour);
    // Each move is one column, from 10 to 11 and later to 12, so the pixel to erase and the pixel
    // to draw are different ones.
    MoveShots();
    RunShotStep();
    EXPECT_EQ(Pixel(10, 100), 0);
    EXPECT_EQ(Pixel(11, 100), kShotColour);
    Fill(11, 100, 1, 1, 7);  // a chopper image drawn over the shot
    MoveShots();
    RunShotStep();
    // The trail still points at column 11, but the pixel there no longer has the shot colour and
    // must survive. Erasing without looking would punch holes into the choppers.
    EXPECT_EQ(Pixel(11, 100), 7);
    EXPECT_EQ(Pixel(12, 100), kShotColour);
    // The trail has moved on to the new position although there was nothing to erase at the old
    // one.
    EXPECT_EQ(Duel.ShotTrails[0][0].X, 12 * 128);
}

TEST_F(ShotRules, AShotEndsOnAnythingSolidIncludingAnotherShot) {
    Place(0, 150, 20);
    Place(1, 150, 150);
    // Solid ground exactly where the first shot stands, so the test of that pixel ends it without
    // a move.
    Fill(40, 100, 1, 1, kFloor);
    Duel.Shots[0][0] = LevelShot(40 * 128, 100 * 128, ShotHeading::TowardsLarger);
    // The next two shots share one position. Player 1's is handled first, finds sky and draws
    // itself, and that pixel is what player 2's shot then runs into.
    Duel.Shots[0][1] = LevelShot(60 * 128, 90 * 128, ShotHeading::TowardsLarger);
    Duel.Shots[1][1] = LevelShot(60 * 128, 90 * 128, ShotHeading::TowardsSmaller);  // moved on from column 61
    Fill(61, 90, 1, 1, kShotColour);  // where player 2's shot was drawn in the last frame
    Duel.ShotTrails[1][1] = ShotTrail{.X = 61 * 128, .Y = 90 * 128};
    // MoveShots is not called, so the shots are tested at the positions given above.
    RunShotStep();
    EXPECT_EQ(Duel.Shots[0][0].Active, 0);
    EXPECT_EQ(Pixel(40, 100), kFloor);
    EXPECT_EQ(Duel.ShotTrails[0][0].X, 40 * 128) << "the trail takes the tested position";
    EXPECT_EQ(Duel.Shots[0][1].Active, 1) << "slot 1 of player 1 goes first and finds sky";
    EXPECT_EQ(Pixel(60, 90), kShotColour);
    EXPECT_EQ(Duel.Shots[1][1].Active, 0) << "player 2's shot meets it";
    // The trail is erased even in the step that ends the shot, or its last pixel would stay on the
    // screen.
    EXPECT_EQ(Pixel(61, 90), 0);
    EXPECT_EQ(Duel.DestroyedFlags, 0);
}

// Offsets are measured from the chopper's exact position and not from its pixel.
struct HitCase {
    int dx, dy;  // the shot's position relative to the chopper's, sub-pixels
    bool hit;
};

class HitBox : public DuelTest, public ::testing::WithParamInterface<HitCase> {};

// Strict limits: the box widened by 127 units to the left and upwards.
TEST_P(HitBox, LimitsAreExclusive) {
    // The shot belongs to player 2 in both rounds, so the second round shows that a shot can also
    // destroy the chopper of the player who fired it.
    for (uint8_t target = 0; target < kPlayers; target++) {
        SetUp();
        // The remainder of 64 puts the chopper between two pixels. Limits compared in whole pixels
        // would then differ from the expected ones.
        Place(target, 100, 100, 64);
        Place(1 - target, 250, 30);
        Shot& shot = Duel.Shots[1][6];
        shot = LevelShot(static_cast<uint16_t>(Duel.Choppers[target].X + GetParam().dx),
                         static_cast<uint16_t>(Duel.Choppers[target].Y + GetParam().dy), ShotHeading::TowardsSmaller);
        // The colour 9 is neither sky nor the shot colour, which shows that a hit clears the pixel
        // without looking at what it holds.
        Fill(PixelOf(shot.X), PixelOf(shot.Y), 1, 1, 9);
        // The hit test is called directly, with no move or step, so the shot is tested at exactly
        // the given offset.
        CheckShotHit(1, 6);
        EXPECT_EQ(Duel.DestroyedFlags, GetParam().hit ? DestroyedBit(target) : 0) << "target " << int(target);
        // `shot` is a reference into Duel.Shots and shows the state after the test.
        EXPECT_EQ(shot.Active, GetParam().hit ? 0 : 1);
        EXPECT_EQ(Pixel(PixelOf(shot.X), PixelOf(shot.Y)), GetParam().hit ? 0 : 9) << "a hit clears whatever is there";
    }
}

// The box is 16 * 128 = 2048 sub-pixels wide and 11 * 128 = 1408 high. A hit needs an offset above
// -128 on both axes, below 2048 across and below 1408 down, so -127 and 2047 hit while -128 and
// 2048 miss.
INSTANTIATE_TEST_SUITE_P(Table, HitBox,
                         ::testing::Values(HitCase{-128, 0, false}, HitCase{-127, 0, true}, HitCase{2047, 0, true},
                                           HitCase{2048, 0, false}, HitCase{0, -128, false}, HitCase{0, -127, true},
                                           HitCase{1407, 1407, true}, HitCase{0, 1408, false},
                                           HitCase{-127, -127, true}));

TEST_F(ShotRules, OneShotInsideBothBoxesDestroysBoth) {
    // The boxes overlap in columns 108 to 115 and rows 104 to 110, and the shot at (112, 106) lies
    // in both.
    Place(0, 100, 100);
    Place(1, 108, 104);
    Duel.Shots[0][4] = LevelShot(112 * 128, 106 * 128, ShotHeading::TowardsLarger);
    CheckShotHit(0, 4);
    // Both bits are set, so the test must go on to the second chopper after the first hit has
    // already ended the shot.
    EXPECT_EQ(Duel.DestroyedFlags, 3);
    EXPECT_EQ(Duel.Shots[0][4].Active, 0);
}

// The step ends the shot on the chopper's body, and the hit test still runs for it.
TEST_F(ShotRules, AShotEndingOnAChoppersBodyDestroysItAndClearsThePixel) {
    Place(0, 100, 100);
    Place(1, 200, 100);
    // Draws the choppers so that the shot meets solid pixels. Otherwise it would stand over sky
    // and the step would not end it by itself.
    DrawChoppers();
    int x = 208, y = 107;
    // Guards the premise of the test: if this pixel of the image were empty, the hit test alone
    // would be at work and the step's own ending would go untested.
    ASSERT_NE(Pixel(x, y), 0) << "the middle of a chopper image is body";
    Duel.Shots[0][0] =
        LevelShot(static_cast<uint16_t>(x * 128), static_cast<uint16_t>(y * 128), ShotHeading::TowardsLarger);
    RunShotStep();
    // The value 2 is player 2's bit. A hit test that skipped shots already ended by the step would
    // leave 0 here.
    EXPECT_EQ(Duel.DestroyedFlags, 2);
    EXPECT_EQ(Duel.Shots[0][0].Active, 0);
    EXPECT_EQ(Pixel(x, y), 0);
}

}  // namespace
