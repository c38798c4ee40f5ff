#include "input/keys.h"

#include "pc/dos.h"
#include "pc/hardware.h"
#include "pc/pc.h"

void ClearKeyStates() {
    for (int i = 0; i < kKeyStates; i++) Input.KeyStates[i] = 0;
}

void InstallKeyboardHandler() {
    Input.SavedKeyboardVector = pc::dos::GetVector(pc::kKeyboardVector);
    pc::dos::SetVector(pc::kKeyboardVector, KeyboardHandler);
}

void RestoreKeyboardHandler() { pc::dos::SetVector(pc::kKeyboardVector, Input.SavedKeyboardVector); }

// Every byte counts as a key code: prefixes land in entries 96 and 97, harmlessly.
void KeyboardHandler() {
    uint8_t code = pc::In(pc::kPortKeyboardData);
    Input.KeyStates[code & ~pc::kBreakBit] = (code & pc::kBreakBit) ^ kKeyDown;
    uint8_t portB = pc::In(pc::kPortB);
    pc::Out(pc::kPortB, portB | pc::kPortBAcknowledge);
    pc::Out(pc::kPortB, portB & ~pc::kPortBAcknowledge);
    pc::Out(pc::kPortPicCommand, pc::kNonSpecificEoi);
}

// A poll of memory only the handler changes: the machine may sleep to its next instant.
bool KeyHeld(uint8_t scanCode) {
    pc::IdleRead();
    return Input.KeyStates[scanCode & 0x7F] != 0;
}
