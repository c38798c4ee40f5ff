#include "net/seats.h"

#include "input/controls.h"

namespace net {

namespace {

// A key of a keyboard scheme as the keyboard sends it: the first scheme flies with the grey arrows.
std::optional<host::KeyCode> SchemeKey(ControlScheme scheme, Action action) {
    std::optional<uint8_t> code = KeyboardKey(scheme, action);
    if (!code) return std::nullopt;  // the joystick has no keys
    bool grey = scheme == ControlScheme::Keyboard1 && action != Action::Fire;
    return grey ? *code | host::kExtended : *code;
}

// The flight key's action in either keyboard scheme; the keypad's arrows count as the grey ones.
std::optional<Action> FlightAction(host::KeyCode key) {
    for (ControlScheme scheme : {ControlScheme::Keyboard1, ControlScheme::Keyboard2}) {
        for (Action action : kActions) {
            if (KeyboardKey(scheme, action) == (key & 0xFF)) return action;
        }
    }
    return std::nullopt;
}

bool MenuKey(host::KeyCode key) {
    uint8_t code = key & 0xFF;
    return (code >= pc::scan::kF1 && code <= pc::scan::kF10) || code == pc::scan::kEscape || code == pc::scan::kEnter;
}

}  // namespace

std::optional<host::KeyCode> SeatKey(host::KeyCode key, int side, const Schemes& schemes) {
    if (schemes.textMode) return side == 0 ? std::optional(key) : std::nullopt;
    if (MenuKey(key)) return key;
    if (std::optional<Action> action = FlightAction(key)) return SchemeKey(schemes.player[side], *action);
    return side == 0 ? std::optional(key) : std::nullopt;
}

void Seat(SeatState& seats, int side, const std::vector<host::InputEvent>& events, const Schemes& schemes,
          std::vector<host::InputEvent>& deliver) {
    for (const host::InputEvent& event : events) {
        if (event.kind == host::InputEvent::Kind::Joystick) {
            seats.sticks[side] = event.stick;
            continue;
        }
        std::optional<host::KeyCode>& as = seats.deliveredAs[side][event.key & 0x1FF];
        if (event.down) {
            if (!as) as = SeatKey(event.key, side, schemes);
            if (as) deliver.push_back({host::InputEvent::Kind::Key, *as, true, {}});
        } else if (as) {
            deliver.push_back({host::InputEvent::Kind::Key, *as, false, {}});
            as.reset();
        }
    }
}

void SeatJoystick(SeatState& seats, const Schemes& schemes, std::vector<host::InputEvent>& deliver) {
    int owner = schemes.player[1] == ControlScheme::Joystick && schemes.player[0] != ControlScheme::Joystick ? 1 : 0;
    const pc::JoystickState& stick = seats.sticks[owner];
    if (seats.deliveredStick == stick) return;
    if (!seats.deliveredStick && !stick.present) return;  // the machine starts with no joystick
    seats.deliveredStick = stick;
    deliver.push_back({host::InputEvent::Kind::Joystick, 0, false, stick});
}

void ReleaseSide(SeatState& seats, int side, std::vector<host::InputEvent>& deliver) {
    for (std::optional<host::KeyCode>& as : seats.deliveredAs[side]) {
        if (as) deliver.push_back({host::InputEvent::Kind::Key, *as, false, {}});
        as.reset();
    }
    seats.sticks[side] = {};
}

}  // namespace net
