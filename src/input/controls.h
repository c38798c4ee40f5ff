#pragma once
// The three control schemes, asked by the duel for each player's actions.
#include <cstdint>
#include <optional>

#include "input/keys.h"

// A player's scheme; the menu cycles it in this order and names it by its number.
enum class ControlScheme : uint8_t { Keyboard1 = 0, Keyboard2 = 1, Joystick = 2 };

// What the duel asks of a scheme: a direction by its number 0..3, or fire, numbered apart.
enum class Action : uint8_t { Up = 0, Right = 1, Down = 2, Left = 3, Fire = 255 };

// A keyboard layout's slots hold these actions' keys, in this order.
constexpr int kSchemeKeys = 5;
constexpr Action kActions[kSchemeKeys] = {Action::Up, Action::Right, Action::Down, Action::Left, Action::Fire};

// Scan codes of up, right, down, left and fire, by keyboard scheme.
constexpr uint8_t kKeyboardLayouts[2][kSchemeKeys] = {
    {pc::scan::kUp, pc::scan::kRight, pc::scan::kDown, pc::scan::kLeft, pc::scan::kRightShift},
    {pc::scan::kR, pc::scan::kG, pc::scan::kF, pc::scan::kD, pc::scan::kLeftShift},
};

// The scheme's number: the one place a scheme becomes an index.
constexpr uint8_t SchemeNumber(ControlScheme scheme) { return static_cast<uint8_t>(scheme); }

// The scan code of `action` in a keyboard scheme; nullopt for the joystick or a number no action has.
std::optional<uint8_t> KeyboardKey(ControlScheme scheme, Action action);
bool ControlHeld(ControlScheme scheme, Action action);
