#include "net/seats.h"

#include "input/controls.h"

namespace net {

namespace {

// A key of a keyboard scheme as the keyboard sends it: the first scheme flies with the grey arrows.
host::KeyCode SchemeKey(int scheme, int slot) {
    host::KeyCode code = kKeyboardLayouts[scheme][slot];
    return scheme == kSchemeKeyboard1 && slot != kFireSlot ? code | host::kExtended : code;
}

// The flight key's place in either keyboard scheme; the keypad's arrows count as the grey ones.
std::optional<int> FlightSlot(host::KeyCode key) {
    for (const auto& scheme : kKeyboardLayouts) {
        for (int slot = 0; slot < kSchemeKeys; slot++) {
            if (scheme[slot] == (key & 0xFF)) return slot;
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
    if (std::optional<int> slot = FlightSlot(key)) {
        uint8_t scheme = schemes.player[side];
        if (scheme != kSchemeKeyboard1 && scheme != kSchemeKeyboard2) return std::nullopt;
        return SchemeKey(scheme, *slot);
    }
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
    int owner = schemes.player[1] == kSchemeJoystick && schemes.player[0] != kSchemeJoystick ? 1 : 0;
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
