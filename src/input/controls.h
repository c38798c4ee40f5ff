#pragma once
// The three control schemes, asked by the duel for each player's actions.
#include <cstdint>

constexpr uint8_t kSchemeKeyboard1 = 0;
constexpr uint8_t kSchemeKeyboard2 = 1;
constexpr uint8_t kSchemeJoystick = 2;
constexpr uint8_t kControlSchemes = 3;

constexpr uint8_t kActionUp = 0;
constexpr uint8_t kActionRight = 1;
constexpr uint8_t kActionDown = 2;
constexpr uint8_t kActionLeft = 3;
constexpr uint8_t kActionFire = 255;

bool ControlHeld(uint8_t scheme, uint8_t action);
