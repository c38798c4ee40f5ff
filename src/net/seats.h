#pragma once
// Who steers what: each side's flight keys become its own player's scheme keys,
// menu keys count from both sides, other keys only from the host (who answers
// the sound dialog), and joystick A is the gamepad of the side whose player
// flies with the joystick.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/common/input_exchange.h"
#include "net/game_view.h"

namespace net {

struct SeatState {
    // The key each side's held key went in as, so that its release goes out as the same key.
    std::array<std::array<std::optional<host::KeyCode>, 0x200>, kSides> deliveredAs{};
    std::array<pc::JoystickState, kSides> sticks{};
    std::optional<pc::JoystickState> deliveredStick;
};

struct Schemes {
    Steering steering;
    bool textMode = false;  // the sound dialog and the console: keys pass as typed
};

// The game's own keys for `key` pressed on `side`; nullopt when that side may not press it.
std::optional<host::KeyCode> SeatKey(host::KeyCode key, int side, const Schemes& schemes);

// Appends `side`'s events as they enter the machine.
void Seat(SeatState& seats, int side, const std::vector<host::InputEvent>& events, const Schemes& schemes,
          std::vector<host::InputEvent>& deliver);
// Joystick A follows the player who flies with it; appends a change when its owner's stick moved.
void SeatJoystick(SeatState& seats, const Schemes& schemes, std::vector<host::InputEvent>& deliver);
// Break codes for every key `side` still holds: the other player has left.
void ReleaseSide(SeatState& seats, int side, std::vector<host::InputEvent>& deliver);

}  // namespace net
