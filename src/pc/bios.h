#pragma once
// The BIOS services the game uses: video (interrupt 10h) and keyboard (its
// interrupt 9 handler and the key buffer that interrupt 16h reads).
#include <cstdint>

#include "pc/fixed_ring.h"

namespace pc {

struct BiosKey {
    uint8_t character = 0;  // 0 for a key without a character
    uint8_t scanCode = 0;
};

// 32 bytes of two-byte keys, one slot always free.
constexpr size_t kKeyBufferKeys = 15;

struct BiosState {
    FixedRing<BiosKey, kKeyBufferKeys> keyBuffer;
    bool leftShift = false, rightShift = false, ctrl = false, alt = false, capsLock = false;
    bool extendedPrefix = false;  // the last byte was 0xE0
    int pendingScanCode = -1;     // the second half of a key without a character
    int cursorRow = 0, cursorColumn = 0;
};

namespace bios {

// Interrupt 10h, AH = 00h. Mode bit 7 clear: the screen is cleared.
void SetVideoMode(uint8_t mode);
// Interrupt 10h, AX = 1012h: DAC registers first..first+count-1 from 3 bytes each.
void SetDacBlock(uint16_t first, uint16_t count, const uint8_t* rgb);
// Interrupt 10h, AX = 1112h: the ROM's 8 x 8 font; 50 rows in 400 scan lines.
void LoadRomFont8x8();
// Interrupt 10h, AH = 0Eh: one character to the text screen at the cursor.
void WriteTeletype(uint8_t character);
// Waits for a key and gives one character of it: a key without a character
// gives 0, and its scan code on the next call.
uint8_t ReadCharacter();
// The BIOS's own interrupt 9 handler, in vector 9 until the game installs its own.
void KeyboardInterrupt();

}  // namespace bios
}  // namespace pc
