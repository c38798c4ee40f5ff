#pragma once
// The input subsystem's state: the key state table, stick A as calibrated and
// last read, and the keyboard vector the game's handler replaced.
#include <cstdint>

#include "input/joystick.h"
#include "pc/dos.h"

constexpr int kKeyStates = 128;

struct InputState {
    volatile uint8_t KeyStates[kKeyStates];    // 128 while a key is down, 0 while up; written only by the handler
    JoystickState Joystick;                    // stick A
    pc::InterruptHandler SavedKeyboardVector;  // the BIOS's handler, put back at shutdown
};
extern InputState Input;
