#pragma once
// The key state table, kept by the game's own keyboard interrupt handler.
#include <cstdint>

#include "pc/hardware.h"

constexpr int kKeyStates = 128;
constexpr uint8_t kKeyDown = 0x80;

// 128 while a key is down, 0 while it is up; written only by the handler.
extern volatile uint8_t KeyStates[kKeyStates];

void ClearKeyStates();
void InstallKeyboardHandler();
void RestoreKeyboardHandler();
void KeyboardHandler();
// The one query of the table: is the key with this scan code down now?
bool KeyHeld(uint8_t scanCode);
