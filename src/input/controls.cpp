#include "input/controls.h"

#include "input/joystick.h"
#include "input/keys.h"
#include "input/state.h"

namespace {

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
