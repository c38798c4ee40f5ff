#include "input/controls.h"

#include "input/joystick.h"
#include "input/keys.h"
#include "input/state.h"

namespace {

// Scan codes of up, right, down, left and fire, by keyboard scheme.
constexpr uint8_t kKeyboardLayouts[2][5] = {
    {pc::scan::kUp, pc::scan::kRight, pc::scan::kDown, pc::scan::kLeft, pc::scan::kRightShift},
    {pc::scan::kR, pc::scan::kG, pc::scan::kF, pc::scan::kD, pc::scan::kLeftShift},
};
constexpr int kFireSlot = 4;

bool KeyboardHeld(uint8_t scheme, uint8_t action) {
    if (action == kActionFire) return KeyHeld(kKeyboardLayouts[scheme][kFireSlot]);
    if (action > kActionLeft) return false;
    return KeyHeld(kKeyboardLayouts[scheme][action]);
}

// Every query times the stick afresh, fire included.
bool JoystickHeld(uint8_t action) {
    ReadJoystickDirections();
    switch (action) {
        case kActionUp:
            return Input.Joystick.Up;
        case kActionRight:
            return Input.Joystick.Right;
        case kActionDown:
            return Input.Joystick.Down;
        case kActionLeft:
            return Input.Joystick.Left;
        case kActionFire:
            return JoystickButton1() || JoystickButton2();
        default:
            return false;
    }
}

}  // namespace

bool ControlHeld(uint8_t scheme, uint8_t action) {
    if (scheme == kSchemeKeyboard1 || scheme == kSchemeKeyboard2) return KeyboardHeld(scheme, action);
    if (scheme == kSchemeJoystick) return JoystickHeld(action);
    return false;
}
