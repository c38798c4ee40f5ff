// The control schemes as the duel asks them: the two keyboard layouts and the joystick.
#include <gtest/gtest.h>

#include "duel_fixture.h"
#include "input/controls.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "pc/gameport.h"

namespace {

using duel_test::DuelTest;
using Controls = DuelTest;

// The index into this array doubles as the row of kLayouts, so a scheme and its scan codes must
// keep the same position in both.
constexpr ControlScheme kKeyboards[] = {ControlScheme::Keyboard1, ControlScheme::Keyboard2};
// Scan codes by scheme, in the order of kActions.
constexpr uint8_t kLayouts[2][5] = {{72, 77, 80, 75, 54}, {19, 34, 33, 32, 42}};

// Replaces whatever stick was attached before. The tests use it twice, first centred at 0, 0 for
// the calibration and then deflected, with negative x to the left and negative y up.
void AttachStick(int x, int y, bool button1, bool button2) {
    pc::Machine::Current().gamePort.Attach(
        pc::JoystickState{.present = true, .x = x, .y = y, .button1 = button1, .button2 = button2});
}

// Each of the ten keys alone answers for its one scheme and action and for nothing else.
TEST_F(Controls, EachKeyboardLayoutAnswersFromItsOwnKeys) {
    // Ten held keys against ten queries: of the hundred answers, one per held key must be true.
    for (int heldScheme = 0; heldScheme < 2; heldScheme++) {
        for (int held = 0; held < 5; held++) {
            // Without this the keys of earlier rounds would stay down and answer true for queries
            // that must be false.
            ClearKeyStates();
            Hold(kLayouts[heldScheme][held]);
            for (int scheme = 0; scheme < 2; scheme++) {
                for (int a = 0; a < 5; a++) {
                    EXPECT_EQ(ControlHeld(kKeyboards[scheme], kActions[a]), scheme == heldScheme && a == held)
                        << "key " << int(kLayouts[heldScheme][held]) << ", scheme " << scheme << ", action " << a;
                }
            }
        }
    }
}

TEST_F(Controls, BothLayoutsHeldTogetherAreAllReported) {
    for (const auto& layout : kLayouts) {
        // Left with right and up with down are held too, so neither opposite directions nor the
        // other player's keys may cancel an answer.
        for (uint8_t scan : layout) Hold(scan);
    }
    for (ControlScheme scheme : kKeyboards) {
        for (Action action : kActions) EXPECT_TRUE(ControlHeld(scheme, action));
    }
}

// With every key down and the stick deflected with both buttons pressed.
TEST_F(Controls, OtherActionsAndOtherSchemesAnswerFalse) {
    for (int scan = 0; scan < kKeyStates; scan++) Hold(static_cast<uint8_t>(scan));
    // The calibration sees a centred stick, and the deflection comes after it, so that the stick
    // then reads as moved.
    AttachStick(0, 0, false, false);
    CalibrateJoystick(5);
    AttachStick(-32768, -32768, true, true);
    for (ControlScheme scheme : {ControlScheme::Keyboard1, ControlScheme::Keyboard2, ControlScheme::Joystick}) {
        // None of these is the value of one of the five actions. With every key down even 4 must
        // answer false, so the action values do not run from 0 to 4.
        for (uint8_t action : {4, 5, 100, 128, 254}) {
            EXPECT_FALSE(ControlHeld(scheme, static_cast<Action>(action)))
                << int(SchemeNumber(scheme)) << "/" << int(action);
        }
    }
    // A mark planted in the last reading: a query that timed the stick would write over it.
    Input.Joystick.LastReading = {1, 1};
    for (uint8_t scheme : {3, 128, 255}) {
        for (Action action : kActions) EXPECT_FALSE(ControlHeld(static_cast<ControlScheme>(scheme), action));
    }
    EXPECT_EQ(Input.Joystick.LastReading.x, 1) << "another scheme leaves the joystick alone";
}

// The cases are filled by position, and the seven flags are all bool, so two swapped ones still
// compile. The expected answers stand in the order the test queries them.
struct StickCase {
    int x, y;
    bool button1, button2;
    bool up, right, down, left, fire;
};

class JoystickScheme : public DuelTest, public ::testing::WithParamInterface<StickCase> {};

TEST_P(JoystickScheme, AnswersFromTheStickAndItsButtons) {
    const StickCase& c = GetParam();
    AttachStick(0, 0, false, false);
    // An assertion that stops the test, because the answers below mean nothing for a stick that
    // failed to calibrate.
    ASSERT_EQ(CalibrateJoystick(5), 1);
    AttachStick(c.x, c.y, c.button1, c.button2);
    EXPECT_EQ(ControlHeld(ControlScheme::Joystick, Action::Up), c.up);
    EXPECT_EQ(ControlHeld(ControlScheme::Joystick, Action::Right), c.right);
    EXPECT_EQ(ControlHeld(ControlScheme::Joystick, Action::Down), c.down);
    EXPECT_EQ(ControlHeld(ControlScheme::Joystick, Action::Left), c.left);
    EXPECT_EQ(ControlHeld(ControlScheme::Joystick, Action::Fire), c.fire);
}

// The third case puts the stick at 32767, 32767 with button 2 alone and expects right, down and
// fire. The second has button 1 alone and the fourth both, so either button is enough to fire.
INSTANTIATE_TEST_SUITE_P(Table, JoystickScheme,
                         ::testing::Values(StickCase{0, 0, false, false, false, false, false, false, false},
                                           StickCase{-32768, 0, true, false, false, false, false, true, true},
                                           StickCase{32767, 32767, false, true, false, true, true, false, true},
                                           StickCase{0, -32768, true, true, true, false, false, false, true},
                                           StickCase{-32768, -32768, false, false, true, false, false, true, false}));

// Fire times the stick afresh too, so the direction flags follow the stick after a fire query.
TEST_F(Controls, AJoystickFireQueryTimesTheAxesFirst) {
    AttachStick(0, 0, false, false);
    CalibrateJoystick(5);
    AttachStick(32767, -32768, true, false);
    Input.Joystick.LastReading = {0, 0};
    // Reading and flags are wiped after the calibration, so the values checked below can only come
    // from the fire query.
    Input.Joystick.Left = Input.Joystick.Right = Input.Joystick.Up = Input.Joystick.Down = 0;
    EXPECT_TRUE(ControlHeld(ControlScheme::Joystick, Action::Fire));
    // The reading is a count of port reads and may be off by two either way.
    EXPECT_NEAR(Input.Joystick.LastReading.x, pc::GamePort::ReadsFor(32767), 2);
    EXPECT_NEAR(Input.Joystick.LastReading.y, pc::GamePort::ReadsFor(-32768), 2);
    EXPECT_TRUE(Input.Joystick.Right);
    EXPECT_TRUE(Input.Joystick.Up);
}

TEST_F(Controls, WithoutAJoystickEveryJoystickActionIsFalse) {
    // No stick was attached and StartEmptyDuel has reset the joystick state, so the queries start
    // from an uncalibrated, absent stick.
    for (Action action : kActions) EXPECT_FALSE(ControlHeld(ControlScheme::Joystick, action));
}

}  // namespace
