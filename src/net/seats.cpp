#include "net/seats.h"

#include "input/controls.h"

namespace net {

namespace {

constexpr int kFlightKeys = 5;  // up, right, down, left, fire
// The keys of the two keyboard schemes, in the order of kFlightKeys, as the keyboard sends them.
constexpr host::KeyCode kSchemeKeys[2][kFlightKeys] = {
    {0x48 | host::kExtended, 0x4D | host::kExtended, 0x50 | host::kExtended, 0x4B | host::kExtended, 0x36},
    {0x13, 0x22, 0x21, 0x20, 0x2A},
};
constexpr uint8_t kScanF1 = 0x3B, kScanF10 = 0x44, kScanEscape = 0x01, kScanEnter = 0x1C;

// The flight key's place in either keyboard scheme; the keypad's arrows count as the grey ones.
std::optional<int> FlightSlot(host::KeyCode key) {
    for (const auto& scheme : kSchemeKeys)
        for (int slot = 0; slot < kFlightKeys; slot++)
            if ((scheme[slot] & 0xFF) == (key & 0xFF)) return slot;
    return std::nullopt;
}

bool MenuKey(host::KeyCode key) {
    uint8_t code = key & 0xFF;
    return (code >= kScanF1 && code <= kScanF10) || code == kScanEscape || code == kScanEnter;
}

}  // namespace

std::optional<host::KeyCode> SeatKey(host::KeyCode key, int side, const Schemes& schemes) {
    if (schemes.textMode) return side == 0 ? std::optional(key) : std::nullopt;
    if (MenuKey(key)) return key;
    if (std::optional<int> slot = FlightSlot(key)) {
        uint8_t scheme = schemes.player[side];
        if (scheme != kSchemeKeyboard1 && scheme != kSchemeKeyboard2) return std::nullopt;
        return kSchemeKeys[scheme][*slot];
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
