/*
 * Tells whether a control is down for a player's scheme. ControlHeld sends the joystick to a fresh
 * game port reading, and either keyboard scheme through LayoutSlot and kKeyboardLayouts to a scan
 * code, which KeyHeld then looks up in the key state table.
 */
#include "input/controls.h"

#include "input/joystick.h"
#include "input/keys.h"
#include "input/state.h"

namespace {

constexpr int kFireSlot = kSchemeKeys - 1;

// Where `action` sits in a keyboard layout: a direction at its number, fire last. Asked
// every frame for every control, so no search.
constexpr std::optional<int> LayoutSlot(Action action) {
    if (action == Action::Fire) return kFireSlot;
    int number = static_cast<int>(action);
    // Slots 0 to 3 are the directions; a number from 4 to 254 names no action and falls through to
    // nullopt.
    if (number < kFireSlot) return number;
    return std::nullopt;
}

// Run at compile time: reordering kActions without LayoutSlot stops the build.
constexpr bool LayoutSlotsMatchTheActions() {
    for (int slot = 0; slot < kSchemeKeys; slot++) {
        if (LayoutSlot(kActions[slot]) != slot) return false;
    }
    return true;
}
static_assert(LayoutSlotsMatchTheActions());

// Every query times the stick afresh, fire included.
bool JoystickHeld(Action action) {
    ReadJoystickDirections();
    switch (action) {
        case Action::Up:
            return Input.Joystick.Up;
        case Action::Right:
            return Input.Joystick.Right;
        case Action::Down:
            return Input.Joystick.Down;
        case Action::Left:
            return Input.Joystick.Left;
        case Action::Fire:
            return JoystickButton1() || JoystickButton2();
    }
    return false;
}

}  // namespace

std::optional<uint8_t> KeyboardKey(ControlScheme scheme, Action action) {
    // Must precede the table lookup: the joystick's number, 2, would index past the two layouts.
    if (scheme != ControlScheme::Keyboard1 && scheme != ControlScheme::Keyboard2) return std::nullopt;
    std::optional<int> slot = LayoutSlot(action);
    if (!slot) return std::nullopt;
    return kKeyboardLayouts[SchemeNumber(scheme)][*slot];
}

bool ControlHeld(ControlScheme scheme, Action action) {
    if (scheme == ControlScheme::Joystick) return JoystickHeld(action);
    std::optional<uint8_t> key = KeyboardKey(scheme, action);
    return key && KeyHeld(*key);
}
