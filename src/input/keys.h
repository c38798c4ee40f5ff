#pragma once
// The key state table, kept by the game's own keyboard interrupt handler.
#include <cstdint>

constexpr int kKeyStates = 128;
constexpr uint8_t kKeyDown = 0x80;

constexpr uint8_t kScanEscape = 1;
constexpr uint8_t kScanR = 19;
constexpr uint8_t kScanEnter = 28;
constexpr uint8_t kScanD = 32;
constexpr uint8_t kScanF = 33;
constexpr uint8_t kScanG = 34;
constexpr uint8_t kScanLeftShift = 42;
constexpr uint8_t kScanRightShift = 54;
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanF2 = 0x3C;
constexpr uint8_t kScanF3 = 0x3D;
constexpr uint8_t kScanF4 = 0x3E;
constexpr uint8_t kScanF5 = 0x3F;
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanDown = 80;

// 128 while a key is down, 0 while it is up; written only by the handler.
extern volatile uint8_t KeyStates[kKeyStates];

void ClearKeyStates();
void InstallKeyboardHandler();
void RestoreKeyboardHandler();
void KeyboardHandler();
// The one query of the table: is the key with this scan code down now?
bool KeyHeld(uint8_t scanCode);
