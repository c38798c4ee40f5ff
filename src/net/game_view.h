#pragma once
// What online play is told of the game: who steers what, and what the machine
// holds of the players' input. The composition root (src/app) reports both; net
// never reads the game's own state.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/common/keys.h"
#include "pc/host.h"

namespace net {

constexpr int kSides = 2;  // 0: the host, player 1; 1: the one who joined, player 2
constexpr int kKeyboardSchemes = 2;
constexpr int kFlightKeys = 5;      // up, right, down, left, fire: a keyboard scheme's keys, in this order
constexpr int kKeyTableSize = 128;  // the game's key table: one entry a make code

// A keyboard scheme's flight keys as a keyboard sends them (a grey arrow marked extended).
using FlightKeys = std::array<host::KeyCode, kFlightKeys>;

struct Steering {
    // Every keyboard scheme's keys: a side's key that is one of them is that flight action.
    std::array<FlightKeys, kKeyboardSchemes> keyboards{};
    // The keyboard scheme each player flies with now, by its place in `keyboards`; nullopt: the joystick.
    std::array<std::optional<int>, kSides> player{};
};

// What the machine holds of the players' input: hashed with the picture every frame.
struct HeldInput {
    std::array<uint8_t, kKeyTableSize> keyTable{};  // as the game's keyboard handler keeps it
    pc::JoystickState stick;                        // the game port
};

struct GameView {
    std::function<Steering()> steering;
    std::function<HeldInput()> held;
};

}  // namespace net
