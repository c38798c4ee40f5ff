// What a controller presses: a keyboard scheme's flight keys from its D-pad and
// its stick past the dead zone, fire from any face button, the menu's keys from
// Start, Back and the shoulders on every controller, and the joystick's state.
#include <gtest/gtest.h>

#include <set>

#include "host/sdl/pad_keys.h"

namespace {

using host::KeyCode;
using host::PadReading;
using host::PadScheme;

// Feeds controller readings to PadKeys and PadStick and compares what comes out. PadKeys turns a
// reading, a scheme and a seat into the set of keys held down; PadStick turns a reading into a
// joystick state. The expected arrows carry kExtended although the scheme table lists plain codes,
// so the mark is added on the way, while the fire key 0x36 stays as listed.
constexpr KeyCode kGreyUp = 0x48 | host::kExtended, kGreyRight = 0x4D | host::kExtended,
                  kGreyLeft = 0x4B | host::kExtended;
constexpr KeyCode kR = 0x13, kG = 0x22, kF = 0x21, kD = 0x20, kLShift = 0x2A, kRShift = 0x36;
constexpr KeyCode kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kEsc = 0x01;

// The game's schemes as main hands them over: up, right, down, left, fire.
const host::KeyboardSchemes kSchemes = {{{0x48, 0x4D, 0x50, 0x4B, 0x36}, {0x13, 0x22, 0x21, 0x20, 0x2A}}};

// A stick direction counts only beyond kStickDeadZone: exactly at it nothing is pressed, one unit
// further presses the key.
TEST(PadKeys, FlightKeysFireAndTheMenusKeys) {
    struct Case {
        const char* what;
        PadReading pad;
        // Without a value, as with Joystick, no flight or fire key is pressed, but the menu's keys
        // still are.
        std::optional<PadScheme> scheme;
        // Counted from 0, and it decides the shoulders' keys: the left one is F2 for seat 0 and F3
        // for seat 1.
        int seat;
        // The whole set is compared, so a superfluous key fails as surely as a missing one.
        std::set<KeyCode> keys;
    } cases[] = {
        {"at rest", {}, PadScheme::Keyboard1, 0, {}},
        {"D-pad up and A, keyboard 2", {.up = true, .a = true}, PadScheme::Keyboard2, 1, {kR, kLShift}},
        {"D-pad down, keyboard 2", {.down = true}, PadScheme::Keyboard2, 1, {kF}},
        {"the grey arrows for keyboard 1", {.up = true, .right = true}, PadScheme::Keyboard1, 0, {kGreyUp, kGreyRight}},
        {"a stick inside the dead zone",
         {.x = -host::kStickDeadZone, .y = host::kStickDeadZone},
         PadScheme::Keyboard2,
         0,
         {}},
        {"a stick just past it",
         {.x = -host::kStickDeadZone - 1, .y = -host::kStickDeadZone - 1},
         PadScheme::Keyboard2,
         0,
         {kD, kR}},
        {"the stick's far end", {.x = 32767}, PadScheme::Keyboard2, 0, {kG}},
        {"B fires", {.b = true}, PadScheme::Keyboard1, 0, {kRShift}},
        {"X or Y fires", {.otherFace = true}, PadScheme::Keyboard2, 0, {kLShift}},
        {"Start and Back", {.start = true, .back = true}, PadScheme::Keyboard1, 0, {kF1, kEsc}},
        {"the first seat's shoulders",
         {.leftShoulder = true, .rightShoulder = true},
         PadScheme::Keyboard2,
         0,
         {kF2, kF4}},
        {"the second seat's left shoulder", {.leftShoulder = true}, PadScheme::Keyboard1, 1, {kF3}},
        {"the joystick presses only the menu's keys",
         {.x = 32767, .left = true, .a = true, .start = true},
         PadScheme::Joystick,
         0,
         {kF1}},
        {"so does no scheme", {.up = true, .back = true}, std::nullopt, 0, {kEsc}},
        {"left on the D-pad", {.left = true}, PadScheme::Keyboard1, 0, {kGreyLeft}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::PadKeys(c.pad, c.scheme, c.seat, kSchemes), c.keys) << c.what;
    }
}

TEST(PadKeys, AsTheJoystickTheDPadDeflectsFullyOverTheStick) {
    // Up is negative on the y axis, so D-pad up gives -32768 and down 32767, the unequal ends of a
    // 16-bit range. A pressed direction replaces its axis, as up does with y = 100; with none
    // pressed the stick's values pass through.
    EXPECT_EQ(host::PadStick({.x = 100, .y = -200, .b = true}), (pc::JoystickState{true, 100, -200, false, true}));
    EXPECT_EQ(host::PadStick({.x = 100, .y = 100, .up = true, .right = true, .a = true}),
              (pc::JoystickState{true, 32767, -32768, true, false}));
    EXPECT_EQ(host::PadStick({.down = true, .left = true}), (pc::JoystickState{true, -32768, 32767, false, false}));
}

}  // namespace
