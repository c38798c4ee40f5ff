// Terrain contact: the probes, stop, bounce and crash, friction, the other chopper as scenery.
#include <gtest/gtest.h>

#include "duel/duel_loop.h"
#include "duel/flight.h"
#include "duel/state.h"
#include "duel/terrain.h"
#include "duel_fixture.h"

namespace {

using duel_test::DuelTest;
using duel_test::kFloor;
using duel_test::kPad;
using Terrain = DuelTest;

constexpr int kColumn = 100, kRow = 50;  // the chopper's box: columns 100..115, rows 50..60

struct ProbeCase {
    int x, y;
    int sides;  // bit n: side n sees the pixel
};

// The first and last pixel of each probe, the four corners no probe sees, and a pixel inside.
TEST_F(Terrain, EachProbeSeesOnlyThePixelsTouchingItsSideFromOutside) {
    // Each probe is a line one pixel outside the box: row 49 above, column 116 to the right, row
    // 61 below and column 99 to the left. A corner such as 99,49 touches the box only diagonally,
    // so it belongs to no probe.
    const ProbeCase cases[] = {
        {100, 49, 1 << static_cast<int>(Side::Top)},
        {115, 49, 1 << static_cast<int>(Side::Top)},
        {116, 50, 1 << static_cast<int>(Side::Right)},
        {116, 60, 1 << static_cast<int>(Side::Right)},
        {100, 61, 1 << static_cast<int>(Side::Bottom)},
        {115, 61, 1 << static_cast<int>(Side::Bottom)},
        {99, 50, 1 << static_cast<int>(Side::Left)},
        {99, 60, 1 << static_cast<int>(Side::Left)},
        {99, 49, 0},
        {116, 49, 0},
        {99, 61, 0},
        {116, 61, 0},
        {107, 55, 0},
    };
    Place(0, kColumn, kRow, 127);
    for (const ProbeCase& c : cases) {
        // The screen is cleared for each case so that the single pixel drawn next is the only
        // thing a probe can find.
        std::memset(Screen(), 0, pc::kScreenBytes);
        Fill(c.x, c.y, 1, 1, 200);
        for (uint8_t side = 0; side < 4; side++) {
            // All four sides are asked about each pixel. For 116,50 the mask has just the bit of
            // Side::Right, so the shift leaves a 1 for that side and 0 for the other three.
            EXPECT_EQ(ProbeTerrain(0, static_cast<Side>(side)), (c.sides >> side & 1) != 0)
                << "pixel " << c.x << "," << c.y << " side " << int(side);
        }
    }
    // With floor everywhere, a probe with a valid side and player would find something. The false
    // answers below must therefore come from the range checks on side and player.
    Fill(0, 0, 320, 200, kFloor);
    for (uint8_t side : {4, 255}) EXPECT_FALSE(ProbeTerrain(0, static_cast<Side>(side)));
    for (uint8_t player : {2, 255}) EXPECT_FALSE(ProbeTerrain(player, Side::Top));
}

// A wall one pixel thick against one side of the box, with the heading that flies into it and the
// one a bounce leaves. The vertical flag picks which of the chopper's two axes is tested.
struct SideSetup {
    const char* name;
    int wallX, wallY, wallWidth, wallHeight;
    bool vertical;
    Heading towards, away;
};
struct SpeedOutcome {
    uint8_t speed, expectSpeed;
    bool reversed, destroyed;
};

// Each wall covers exactly one probe, 11 pixels for the left and right and 16 for the top and
// bottom. It leaves out the corners and so cannot set off a neighbouring side.
const SideSetup kSides[] = {
    {"left", kColumn - 1, kRow, 1, 11, false, Heading::TowardsSmaller, Heading::TowardsLarger},
    {"right", kColumn + 16, kRow, 1, 11, false, Heading::TowardsLarger, Heading::TowardsSmaller},
    {"top", kColumn, kRow - 1, 16, 1, true, Heading::TowardsSmaller, Heading::TowardsLarger},
    {"bottom", kColumn, kRow + 11, 16, 1, true, Heading::TowardsLarger, Heading::TowardsSmaller},
};

class Contact : public DuelTest, public ::testing::WithParamInterface<std::tuple<SideSetup, SpeedOutcome>> {};

TEST_P(Contact, StopsBouncesOrCrashesByTheSpeedTowardsTheSide) {
    const auto& [side, outcome] = GetParam();
    Place(0, kColumn, kRow);
    ParkOther(0);
    Fill(side.wallX, side.wallY, side.wallWidth, side.wallHeight, kFloor);
    Chopper& c = Duel.Choppers[0];
    // These are references into the chopper, so the same lines set up and check any of the four
    // sides.
    uint8_t& speed = side.vertical ? c.VerticalSpeed : c.HorizontalSpeed;
    Heading& direction = side.vertical ? c.VerticalDirection : c.HorizontalDirection;
    speed = outcome.speed;
    direction = side.towards;
    // MoveChoppers is called on its own because a whole frame ends with DestroyedFlags at 0, which
    // would hide the crash.
    MoveChoppers();
    EXPECT_EQ(speed, outcome.expectSpeed) << side.name;
    EXPECT_EQ(direction, outcome.reversed ? side.away : side.towards) << side.name;
    EXPECT_EQ(Duel.DestroyedFlags, outcome.destroyed ? 1 : 0) << side.name;
}

// Up to 31 the chopper stops; from 32 it turns round at half speed, rounded down; from 97 it is
// also destroyed. So 96 gives 48 and survives, while 97 gives 48 too but sets the flag. Four sides
// with five speeds make twenty tests.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, Contact,
    ::testing::Combine(::testing::ValuesIn(kSides),
                       ::testing::Values(SpeedOutcome{31, 0, false, false}, SpeedOutcome{32, 16, true, false},
                                         SpeedOutcome{96, 48, true, false}, SpeedOutcome{97, 48, true, true},
                                         SpeedOutcome{128, 64, true, true})));

TEST_F(Terrain, ContactOnASideTheChopperMovesAwayFromChangesNothing) {
    Place(0, kColumn, kRow);
    ParkOther(0);
    Fill(kColumn - 1, kRow, 1, 11, kFloor);
    // 100 would be a crash if the chopper were heading for the wall, so the heading alone decides
    // the result here.
    Duel.Choppers[0].HorizontalSpeed = 100;
    Duel.Choppers[0].HorizontalDirection = Heading::TowardsLarger;
    MoveChoppers();
    EXPECT_EQ(Duel.Choppers[0].HorizontalSpeed, 100);
    EXPECT_EQ(Duel.DestroyedFlags, 0);
    // The move itself still happens: 100 * 128 + 100 = 12900.
    EXPECT_EQ(Duel.Choppers[0].X, (kColumn << 7) + 100);
}

// The right side's rule reads the direction the left side's bounce has just set.
TEST_F(Terrain, ABounceOffTheLeftMeetsTheRightSideInTheSameFrame) {
    Place(0, kColumn, kRow);
    ParkOther(0);
    Fill(kColumn - 1, kRow, 1, 11, kFloor);
    Fill(kColumn + 16, kRow, 1, 11, kFloor);
    Duel.Choppers[0].HorizontalSpeed = 100;
    MoveChoppers();
    // The left wall comes first: 100 is above 96, so the flag is set, the speed halves to 50 and
    // the heading turns right. The right wall then halves 50 to 25 and turns it back. With the
    // sides taken in the other order, the right wall would be passed over and the speed would end
    // at 50.
    EXPECT_EQ(Duel.DestroyedFlags, 1);
    EXPECT_EQ(Duel.Choppers[0].HorizontalSpeed, 25);
    EXPECT_EQ(Duel.Choppers[0].HorizontalDirection, Heading::TowardsSmaller);
}

// Bit 0 of destroyed is player 1 and bit 1 player 2, as in DestroyedFlags.
struct MeetingCase {
    uint8_t speedOne, speedTwo;  // player 1 flying right, player 2 flying left
    uint8_t destroyed;
};

class ChoppersMeet : public DuelTest, public ::testing::WithParamInterface<MeetingCase> {};

// Each box overlaps the other by six columns, so each probe crosses the other's body.
TEST_P(ChoppersMeet, AsScenery) {
    Place(0, 100, 100);
    Place(1, 110, 100);
    Duel.Choppers[0].Facing = Facing::Right;
    Duel.Choppers[1].Facing = Facing::Left;
    // Probes read pixels from the screen, so the choppers must be drawn before they can find each
    // other. Player 1's right probe is column 116, within player 2's columns 110..125; player 2's
    // left probe is column 109, within player 1's 100..115.
    DrawChoppers();
    ASSERT_TRUE(ProbeTerrain(0, Side::Right));
    ASSERT_TRUE(ProbeTerrain(1, Side::Left));
    // Row 111 lies just under both boxes, so both choppers stand on ground. The cases at 97 still
    // expect a crash, although friction slows a standing chopper.
    Fill(90, 111, 50, 1, kFloor);
    Duel.Choppers[0].HorizontalSpeed = GetParam().speedOne;
    Duel.Choppers[0].HorizontalDirection = Heading::TowardsLarger;
    Duel.Choppers[1].HorizontalSpeed = GetParam().speedTwo;
    Duel.Choppers[1].HorizontalDirection = Heading::TowardsSmaller;
    MoveChoppers();
    EXPECT_EQ(Duel.DestroyedFlags, GetParam().destroyed);
}

// Each chopper is judged by its own speed and not by the two added together: 96 against 96
// destroys neither, and 100 against 60 destroys just the faster one. A chopper hit while at rest
// survives.
INSTANTIATE_TEST_SUITE_P(Speeds, ChoppersMeet,
                         ::testing::Values(MeetingCase{97, 0, 1}, MeetingCase{0, 128, 2}, MeetingCase{100, 60, 1},
                                           MeetingCase{97, 97, 3}, MeetingCase{96, 96, 0}));

TEST_F(Terrain, FrictionSlowsAChopperStandingOnAnythingAndNotOneInTheAir) {
    Place(0, 100, 100);
    Place(1, 200, 100);
    // The box covers rows 100..110, so the pad at row 111 touches its underside. Player 2 has
    // nothing beneath it and shows that the loss of speed comes from the contact.
    Fill(100, 111, 16, 1, kPad);  // a pad is ground like any other
    for (Chopper& c : Duel.Choppers) c.HorizontalSpeed = 10, c.HorizontalDirection = Heading::TowardsLarger;
    MoveChoppers();
    EXPECT_EQ(Duel.Choppers[0].HorizontalSpeed, 9);
    EXPECT_EQ(Duel.Choppers[1].HorizontalSpeed, 10);
}

TEST_F(Terrain, AChopperLandsOnAPadLikeOnGround) {
    Place(0, 100, 100);
    ParkOther(0);
    Fill(100, 111, 16, 1, kPad);
    // 31 is the highest speed that stops without a bounce.
    Duel.Choppers[0].VerticalSpeed = 31;
    Duel.Choppers[0].VerticalDirection = Heading::TowardsLarger;
    // Whole frames are run here, so everything else a frame does must also leave the landed
    // chopper at rest on the same row.
    for (int frame = 0; frame < 10; frame++) RunDuelFrame();
    EXPECT_EQ(Duel.Choppers[0].Y, 100 << 7);
    EXPECT_EQ(Duel.Choppers[0].VerticalSpeed, 0);
    EXPECT_EQ(Duel.Choppers[0].VerticalDirection, Heading::TowardsLarger);
    // The flags are cleared by the end of each frame, so a crash has to be looked for in the
    // scores.
    EXPECT_EQ(Duel.Choppers[0].Score, 0);
    EXPECT_EQ(Duel.Choppers[1].Score, 0);
}

// A battlefield open at the bottom: the screen's bottom edge is ground, and nothing is
// drawn beyond the last row.
TEST_F(Terrain, TheBottomScreenEdgeStopsAFallingChopper) {
    Place(0, 100, 186, 100);
    ParkOther(0);
    Duel.Choppers[0].VerticalSpeed = 20;
    Duel.Choppers[0].VerticalDirection = Heading::TowardsLarger;
    for (int frame = 0; frame < 60; frame++) {
        RunDuelFrame();
        // The box is 11 rows high, so at row 189 it fills rows 189..199, the last on the screen.
        // Checking after each frame catches an overshoot that a later frame would correct.
        ASSERT_LE(PixelOf(Duel.Choppers[0].Y), 189) << "frame " << frame;
    }
    EXPECT_EQ(PixelOf(Duel.Choppers[0].Y), 189);
    // Row 200 has no screen pixels, yet the probe must report ground there; this is what holds the
    // chopper up.
    EXPECT_TRUE(ProbeTerrain(0, Side::Bottom));
    EXPECT_EQ(Duel.Choppers[0].VerticalSpeed, 0);
    // The bytes from the end of the screen to the end of the video window must stay zero, which
    // shows that no row of the chopper was drawn below row 199.
    for (int offset = pc::kScreenBytes; offset < pc::kVideoWindowBytes; offset++) {
        ASSERT_EQ(Screen()[offset], 0) << "written below the screen at " << offset;
    }
    EXPECT_EQ(Duel.Choppers[1].Score, 0);
}

}  // namespace
