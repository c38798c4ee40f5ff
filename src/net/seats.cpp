/*
 * Turns both sides' key and stick events into the events one machine receives. Seat maps a side's
 * keys through SeatKey, remembers in SeatState what each held key went in as, and only stores
 * stick events. SeatJoystick delivers the owner's stored stick, so it must follow Seat for a move
 * to go out.
 */
#include "net/seats.h"

#include "pc/hardware.h"

namespace net {

namespace {

// The flight key's place in any keyboard scheme; the keypad's arrows count as the grey ones.
std::optional<int> FlightAction(host::KeyCode key, const Steering& steering) {
    for (const FlightKeys& keys : steering.keyboards) {
        for (int action = 0; action < kFlightKeys; action++) {
            // Only the low byte is compared: 0x148 and 0x48 give the same action.
            if ((keys[action] & 0xFF) == (key & 0xFF)) return action;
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
    if (std::optional<int> action = FlightAction(key, schemes.steering)) {
        std::optional<int> scheme = schemes.steering.player[side];
        if (!scheme) return std::nullopt;  // the joystick has no keys
        // With side 1 on scheme 0, its press of keyboards[1][2] goes in as keyboards[0][2].
        return schemes.steering.keyboards[*scheme][*action];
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
            // Mapped once per hold: repeats and the release reuse this key even if the schemes or
            // text mode change meanwhile.
            if (!as) as = SeatKey(event.key, side, schemes);
            if (as) deliver.push_back({host::InputEvent::Kind::Key, *as, true, {}});
        } else if (as) {
            deliver.push_back({host::InputEvent::Kind::Key, *as, false, {}});
            as.reset();
        }
    }
}

void SeatJoystick(SeatState& seats, const Schemes& schemes, std::vector<host::InputEvent>& deliver) {
    const std::array<std::optional<int>, kSides>& player = schemes.steering.player;
    // Side 1 owns the stick only when it has no keyboard scheme and side 0 has one.
    int owner = !player[1] && player[0] ? 1 : 0;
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
    // No stick event is appended here; the next SeatJoystick sees the change if this side owns the
    // stick.
    seats.sticks[side] = {};
}

}  // namespace net
