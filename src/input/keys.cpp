#include "input/keys.h"

#include "pc/dos.h"
#include "pc/pc.h"

volatile uint8_t KeyStates[kKeyStates];

namespace {

constexpr uint8_t kKeyboardVector = 9;
constexpr uint16_t kPortKeyboardData = 0x60;
constexpr uint16_t kPortB = 0x61;
constexpr uint16_t kPortPic = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kAcknowledge = 0x80;  // port B bit 7 pulsed: the XT's keyboard acknowledge

pc::InterruptHandler SavedKeyboardVector = nullptr;

}  // namespace

void ClearKeyStates() {
    for (int i = 0; i < kKeyStates; i++) KeyStates[i] = 0;
}

void InstallKeyboardHandler() {
    SavedKeyboardVector = pc::dos::GetVector(kKeyboardVector);
    pc::dos::SetVector(kKeyboardVector, KeyboardHandler);
}

void RestoreKeyboardHandler() { pc::dos::SetVector(kKeyboardVector, SavedKeyboardVector); }

// Every byte counts as a key code: prefixes land in entries 96 and 97, harmlessly.
void KeyboardHandler() {
    uint8_t code = pc::In(kPortKeyboardData);
    KeyStates[code & 0x7F] = (code & 0x80) ^ 0x80;
    uint8_t portB = pc::In(kPortB);
    pc::Out(kPortB, portB | kAcknowledge);
    pc::Out(kPortB, portB & ~kAcknowledge);
    pc::Out(kPortPic, kEndOfInterrupt);
}

// A poll of memory only the handler changes: the machine may sleep to its next instant.
bool KeyHeld(uint8_t scanCode) {
    pc::IdleRead();
    return KeyStates[scanCode & 0x7F] != 0;
}
