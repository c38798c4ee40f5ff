// Flight: thrust, gravity, blocked controls, the screen bounds and the fire control.
#include <gtest/gtest.h>

#include <vector>

#include "duel/duel_loop.h"
#include "duel/flight.h"
#include "duel/state.h"
#include "duel_fixture.h"

namespace {

using duel_test::DuelTest;
using duel_test::kFloor;
// Short names for the tables: towards smaller is left or up, towards larger right or down.
constexpr Heading kSmaller = Heading::TowardsSmaller;
constexpr Heading kLarger = Heading::TowardsLarger;

// Two steps of a frame without the shot step, the burn, the drawing or the scoring. A fired shot
// therefore stays active, even after it has flown off the screen, until a test clears it.
void RunControlsAndMovement() {
    ApplyControls();
    MoveChoppers();
}

// Counts the slots in use. As nothing here ends a shot, after RunControlsAndMovement the count is
// also the number of shots fired so far.
int ShotsInFlight(int player) {
    int n = 0;
    for (const Shot& shot : Duel.Shots[player]) n += shot.Active != 0;
    return n;
}

// Bit k stands for column k of kDirectionKeys: kUp is 4, which is 1 << 2, and column 2 holds the
// up keys. These are masks and not the scan codes of the same names in pc::scan.
enum Keys { kNone = 0, kLeft = 1, kRight = 2, kUp = 4, kDown = 8 };
constexpr uint8_t kDirectionKeys[kPlayers][4] = {{pc::scan::kLeft, pc::scan::kRight, pc::scan::kUp, pc::scan::kDown},
                                                 {pc::scan::kD, pc::scan::kG, pc::scan::kR, pc::scan::kF}};

// One axis of a chopper before and after a single ApplyControls. The speed is a magnitude without
// sign, and the direction carries the sign, so a speed of 0 still has a direction.
struct SpeedCase {
    const char* what;
    int keys;
    uint8_t speed;  // the axis the keys act on, before
    Heading direction;
    uint8_t expectSpeed;
    Heading expectDirection;
    bool vertical;
};

class Speeds : public DuelTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(Speeds, ChangeByThrustAndGravity) {
    const SpeedCase& c = GetParam();
    for (uint8_t player = 0; player < kPlayers; player++) {
        // The framework has run SetUp once already. It runs again here so that player 2's round
        // does not inherit the keys and speeds of player 1's.
        SetUp();
        // The screen is all sky, so nothing blocks a thrust and nothing below holds gravity back.
        // In the horizontal cases gravity acts on the other axis, which is not checked.
        Place(player, 150, 100);
        ParkOther(player);
        for (int k = 0; k < 4; k++) {
            if (c.keys & (1 << k)) Hold(kDirectionKeys[player][k]);
        }
        Chopper& chopper = Duel.Choppers[player];
        uint8_t& speed = c.vertical ? chopper.VerticalSpeed : chopper.HorizontalSpeed;
        Heading& direction = c.vertical ? chopper.VerticalDirection : chopper.HorizontalDirection;
        // Set after Place, which puts the chopper at rest.
        speed = c.speed;
        direction = c.direction;
        // MoveChoppers is left out, so the values are those of thrust and gravity before any bound
        // or bounce can change them.
        ApplyControls();
        EXPECT_EQ(speed, c.expectSpeed) << c.what << ", player " << int(player) + 1;
        EXPECT_EQ(direction, c.expectDirection) << c.what << ", player " << int(player) + 1;
    }
}

// A thrust is worth 2 and gravity 1. Against speed 3 a thrust leaves 1, against 2 it leaves 0 in
// the old direction, and against 1 it passes zero, which gives 0 and a turn. Left and right
// together go 0, 2 to the left, then 0 still facing left. Down from rest with an upward direction
// is first turned by gravity at speed 0 and then gains 2, while with a downward direction it gains
// 1 + 2 = 3.
INSTANTIATE_TEST_SUITE_P(
    Table, Speeds,
    ::testing::Values(
        SpeedCase{"a thrust against speed 0 only turns", kRight, 0, kSmaller, 0, kLarger, false},
        SpeedCase{"a thrust against speed 1 stops and turns", kRight, 1, kSmaller, 0, kLarger, false},
        SpeedCase{"a thrust against speed 2 stops without turning", kRight, 2, kSmaller, 0, kSmaller, false},
        SpeedCase{"a thrust against speed 3", kLeft, 3, kLarger, 1, kLarger, false},
        SpeedCase{"a thrust adds two", kRight, 10, kLarger, 12, kLarger, false},
        SpeedCase{"127 and a thrust is 128", kLeft, 127, kSmaller, 128, kSmaller, false},
        SpeedCase{"128 is the most", kRight, 128, kLarger, 128, kLarger, false},
        SpeedCase{"left then right: the right thrust cancels", kLeft | kRight, 0, kSmaller, 0, kSmaller, false},
        SpeedCase{"nothing below, nothing held: speed 0 up only turns down", kNone, 0, kSmaller, 0, kLarger, true},
        SpeedCase{"gravity adds one falling", kNone, 5, kLarger, 6, kLarger, true},
        SpeedCase{"gravity stops at 128", kNone, 128, kLarger, 128, kLarger, true},
        SpeedCase{"gravity slows a climb", kNone, 5, kSmaller, 4, kSmaller, true},
        SpeedCase{"up adds two and no gravity", kUp, 0, kSmaller, 2, kSmaller, true},
        SpeedCase{"up against a fall of 1", kUp, 1, kLarger, 0, kSmaller, true},
        SpeedCase{"127 up and a thrust is 128", kUp, 127, kSmaller, 128, kSmaller, true},
        SpeedCase{"down with up released: gravity and a thrust", kDown, 0, kLarger, 3, kLarger, true},
        SpeedCase{"down from rest turned by gravity first", kDown, 0, kSmaller, 2, kLarger, true},
        SpeedCase{"up and down: the down thrust cancels", kUp | kDown, 0, kSmaller, 0, kSmaller, true}));

// The key to hold, the one solid pixel that blocks it, and how far the rotor counter still
// advances.
struct BlockedCase {
    uint8_t scan;
    int wallX, wallY;  // one pixel just outside the box at (100, 100)
    int rotorSteps;
};

class BlockedControl : public DuelTest, public ::testing::WithParamInterface<BlockedCase> {};

// Left, right and down do nothing at all against scenery; up still turns the rotor.
TEST_P(BlockedControl, ChangesNoSpeedNorFacing) {
    // The box is 16 x 11, so it covers columns 100 to 115 and rows 100 to 110. Column 99, column
    // 116, row 99 and row 111 are the first ones outside it.
    Place(0, 100, 100);
    ParkOther(0);
    // Speeds other than 0 on both axes, so that a thrust in any direction would show as a change.
    Duel.Choppers[0].HorizontalSpeed = 7;
    Duel.Choppers[0].VerticalSpeed = 9;
    Duel.Choppers[0].VerticalDirection = kLarger;
    Duel.Choppers[0].Facing = Facing::Right;
    // The chopper faces away from the key's side, otherwise a turn towards it would go unnoticed.
    if (GetParam().scan == pc::scan::kRight) Duel.Choppers[0].Facing = Facing::Left;
    // A copy, since the chopper itself is changed in place by ApplyControls.
    Chopper before = Duel.Choppers[0];
    Fill(GetParam().wallX, GetParam().wallY, 1, 1, kFloor);
    Fill(100, 111, 1, 1, kFloor);  // something below, so gravity keeps out of it
    Hold(GetParam().scan);
    ApplyControls();
    const Chopper& after = Duel.Choppers[0];
    EXPECT_EQ(after.HorizontalSpeed, before.HorizontalSpeed);
    EXPECT_EQ(after.HorizontalDirection, before.HorizontalDirection);
    EXPECT_EQ(after.VerticalSpeed, before.VerticalSpeed);
    EXPECT_EQ(after.VerticalDirection, before.VerticalDirection);
    EXPECT_EQ(after.Facing, before.Facing);
    EXPECT_EQ(after.RotorCounter, before.RotorCounter + GetParam().rotorSteps);
}

// Each wall pixel touches the end of a side, such as (99, 110) beside the bottom row, so a single
// pixel at the corner of the box has to be enough to block.
INSTANTIATE_TEST_SUITE_P(Sides, BlockedControl,
                         ::testing::Values(BlockedCase{pc::scan::kLeft, 99, 110, 0},
                                           BlockedCase{pc::scan::kRight, 116, 100, 0},
                                           BlockedCase{pc::scan::kDown, 115, 111, 0},
                                           BlockedCase{pc::scan::kUp, 100, 99, 1}));

using Flight = DuelTest;

TEST_F(Flight, AfterResetTheFirstFrameOnlyTurnsTheFallAndThenEachFrameAddsOne) {
    std::vector<uint16_t> rows;
    for (int frame = 0; frame < 5; frame++) {
        RunDuelFrame();
        rows.push_back(Duel.Choppers[0].Y);
        EXPECT_EQ(Duel.Choppers[1].Y, Duel.Choppers[0].Y);
    }
    // The start is row 12, 12 * 128 = 1536 sub-pixels. The first frame turns the direction at
    // speed 0, and the next four move by 1, 2, 3 and 4.
    EXPECT_EQ(rows, (std::vector<uint16_t>{1536, 1537, 1539, 1542, 1546}));
    EXPECT_EQ(Duel.Choppers[0].VerticalDirection, kLarger);
}

TEST_F(Flight, UpAndRightTogetherStepTheRotorThreeTimesAFrame) {
    Place(0, 150, 100);
    Hold(pc::scan::kUp);
    Hold(pc::scan::kRight);
    RunDuelFrame();
    // One step for up, one for right and one that the frame gives by itself. Player 2 holds
    // nothing and gets the last one alone.
    EXPECT_EQ(Duel.Choppers[0].RotorCounter, 3);
    EXPECT_EQ(Duel.Choppers[1].RotorCounter, 1);
}

// Start and expected end in whole pixels. The direction and the `vertical` flag choose the axis
// that starts at full speed.
struct BoundCase {
    const char* what;
    int column, row;
    uint8_t scan;
    bool vertical;
    Heading direction;
    int expectColumn, expectRow;
};

class ScreenBound : public DuelTest, public ::testing::WithParamInterface<BoundCase> {};

// At full speed the edge is reached without a sub-pixel to spare; the held control
// builds speed each frame and the bound takes it away again.
TEST_P(ScreenBound, StopsTheChopperAtTheEdgeWhileTheControlIsHeld) {
    const BoundCase& c = GetParam();
    Place(0, c.column, c.row);
    ParkOther(0);
    // ParkOther uses column 300, which is next to the right edge under test, so for that case the
    // other chopper moves to the left side.
    if (c.column > 200) Place(1, 4, 150);
    Chopper& chopper = Duel.Choppers[0];
    (c.vertical ? chopper.VerticalSpeed : chopper.HorizontalSpeed) = kMaxSpeed;
    (c.vertical ? chopper.VerticalDirection : chopper.HorizontalDirection) = c.direction;
    Hold(c.scan);
    // Full speed is 128 sub-pixels, one pixel a frame: from column 302 the first frame reaches
    // 303, and the other three must stay there. In the sideways cases the chopper also falls, but
    // by 0 + 1 + 2 + 3 = 6 sub-pixels, which is too little to change its pixel row.
    for (int frame = 0; frame < 4; frame++) {
        RunControlsAndMovement();
        EXPECT_EQ(PixelOf(chopper.X), c.expectColumn) << c.what << ", frame " << frame;
        EXPECT_EQ(PixelOf(chopper.Y), c.expectRow) << c.what << ", frame " << frame;
    }
    // The thrust of the last frame has been added and removed again, because the bound is applied
    // in the movement, after the controls.
    EXPECT_EQ(c.vertical ? chopper.VerticalSpeed : chopper.HorizontalSpeed, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Edges, ScreenBound,
                         ::testing::Values(BoundCase{"left", 2, 100, pc::scan::kLeft, false, kSmaller, 1, 100},
                                           BoundCase{"right", 302, 100, pc::scan::kRight, false, kLarger, 303, 100},
                                           BoundCase{"top", 150, 10, pc::scan::kUp, true, kSmaller, 150, 9}));

TEST_F(Flight, APressFiresOnceAndTheCooldownCountsOnlyReleasedFrames) {
    Place(0, 100, 100);
    // A floor right below the box, so the chopper stands still while the frames are counted.
    Fill(0, 111, 320, 1, kFloor);
    // Whether fire is down in this frame, then the cooldown and the total of shots after it.
    struct Step {
        bool fire;
        uint8_t cooldown;
        int shots;
    };
    // The shot in frame 0 sets 3. Frame 1 is held and counts nothing, frames 2 and 3 are released
    // and leave 1, and the press in frame 4 comes too early: it neither fires nor counts. Frame 5
    // brings 0, so frame 6 can fire.
    const Step steps[] = {{true, 3, 1}, {true, 3, 1},  {false, 2, 1}, {false, 1, 1}, {true, 1, 1},  {false, 0, 1},
                          {true, 3, 2}, {false, 2, 2}, {false, 1, 2}, {false, 0, 2}, {false, 0, 2}, {true, 3, 3}};
    int frame = 0;
    for (const Step& step : steps) {
        Input.KeyStates[pc::scan::kRightShift] = step.fire ? kKeyDown : 0;
        RunControlsAndMovement();
        EXPECT_EQ(Duel.Choppers[0].FireCooldown, step.cooldown) << "frame " << frame;
        EXPECT_EQ(ShotsInFlight(0), step.shots) << "frame " << frame;
        frame++;
    }
    EXPECT_EQ(ShotsInFlight(1), 0);
}

TEST_F(Flight, HeldFireWithEverySlotBusyFiresInTheFirstFrameASlotIsFree) {
    // Shots that stand still fill all of player 2's slots, and without a shot step none of them
    // ends.
    for (Shot& shot : Duel.Shots[1]) {
        shot = Shot{.X = 0,
                    .Y = 0,
                    .HorizontalSpeed = 0,
                    .VerticalSpeed = 0,
                    .HorizontalDirection = ShotHeading::Still,
                    .VerticalDirection = ShotHeading::Still,
                    .Active = 1};
    }
    Hold(pc::scan::kLeftShift);
    for (int frame = 0; frame < 3; frame++) {
        RunControlsAndMovement();
        // A fire that finds no slot must not start the cooldown. If it did, the held key would no
        // longer fire when a slot comes free, as the cooldown does not run while the key is down.
        EXPECT_EQ(Duel.Choppers[1].FireCooldown, 0);
    }
    Duel.Shots[1][5].Active = 0;
    RunControlsAndMovement();
    EXPECT_EQ(Duel.Choppers[1].FireCooldown, 3);
    EXPECT_EQ(Duel.Shots[1][5].Active, 1);
    EXPECT_EQ(Duel.Shots[1][5].HorizontalDirection, ShotHeading::TowardsSmaller) << "player 2 starts facing left";
}

}  // namespace
