#pragma once
// The three control schemes, asked by the duel for each player's actions.
#include <cstdint>

#include "input/keys.h"

constexpr uint8_t kSchemeKeyboard1 = 0;
constexpr uint8_t kSchemeKeyboard2 = 1;
constexpr uint8_t kSchemeJoystick = 2;
constexpr uint8_t kControlSchemes = 3;

constexpr uint8_t kActionUp = 0;
constexpr uint8_t kActionRight = 1;
constexpr uint8_t kActionDown = 2;
constexpr uint8_t kActionLeft = 3;
constexpr uint8_t kActionFire = 255;

// Scan codes of up, right, down, left and fire, by keyboard scheme.
constexpr int kSchemeKeys = 5;
constexpr int kFireSlot = 4;
constexpr uint8_t kKeyboardLayouts[2][kSchemeKeys] = {
    {pc::scan::kUp, pc::scan::kRight, pc::scan::kDown, pc::scan::kLeft, pc::scan::kRightShift},
    {pc::scan::kR, pc::scan::kG, pc::scan::kF, pc::scan::kD, pc::scan::kLeftShift},
};

bool ControlHeld(uint8_t scheme, uint8_t action);
