#pragma once
// The key state table, kept by the game's own keyboard interrupt handler.
#include <cstdint>

#include "input/state.h"
#include "pc/hardware.h"

constexpr uint8_t kKeyDown = 0x80;  // a key state table entry while its key is down

void ClearKeyStates();
void InstallKeyboardHandler();
void RestoreKeyboardHandler();
void KeyboardHandler();
// The one query of the table: is the key with this scan code down now?
bool KeyHeld(uint8_t scanCode);
