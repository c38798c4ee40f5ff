/*
 * Provides the BIOS's screen and keyboard services on the current Machine, with the cursor,
 * modifier flags and key buffer kept in its bios state. On the screen side, setting a mode puts
 * the cursor at the top left and WriteTeletype moves it on through text memory, scrolling at the
 * bottom. On the keyboard side, KeyboardInterrupt turns scan codes into buffered keys and
 * ReadCharacter takes them out, waiting while there are none.
 */
#include "pc/bios.h"

#include <algorithm>

#include "pc/fiber.h"
#include "pc/hardware.h"
#include "pc/machine.h"

namespace pc::bios {

namespace {

constexpr uint8_t kMaximumScanLine8x8 = 0x47;  // 8 scan lines a row, line compare bit 9

// US layout: the character of each set-1 make code, plain and with Shift.
constexpr char kPlain[0x3A] = {0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9',  '0', '-', '=',  8,
                               9,   'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',  '[', ']', 13,   0,
                               'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z',
                               'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', 0,   '*',  0,   ' '};
// Shift with Tab has no character, so its entry is 0 where kPlain has 9.
constexpr char kShifted[0x3A] = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,
                                 0,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,
                                 'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z',
                                 'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

// A cell is two bytes, the character and then its attribute. Row and column are not checked and
// have to be on the screen.
uint8_t* Cell(Machine& m, int row, int column) { return m.vga.textMemory() + (row * kTextColumns + column) * 2; }

void ScrollUp(Machine& m) {
    int rows = m.vga.textRows();
    uint8_t* text = m.vga.textMemory();
    // Copying forwards works although the ranges overlap, as the target lies before the source.
    std::copy(text + kTextColumns * 2, text + rows * kTextColumns * 2, text);
    for (int column = 0; column < kTextColumns; column++) {
        uint8_t* cell = Cell(m, rows - 1, column);
        cell[0] = ' ';
        cell[1] = kTextAttributeGrey;
    }
}

// Leaves the column alone, so a line feed without a carriage return goes straight down.
void NewLine(Machine& m) {
    if (++m.bios.cursorRow >= m.vga.textRows()) {
        m.bios.cursorRow = m.vga.textRows() - 1;
        ScrollUp(m);
    }
}

// Returns 0 for a key without a character, for which ReadCharacter hands out the scan code next.
uint8_t CharacterOf(const BiosState& b, uint8_t scan, bool extended) {
    if (extended) {
        if (scan == scan::kEnter) return 13;
        if (scan == scan::kSlash) return '/';
        return 0;  // grey cursor and editing keys
    }
    // The keypad's minus and plus, the only keypad keys with a character with Num Lock off.
    if (scan == scan::kKeypadMinus) return '-';
    if (scan == scan::kKeypadPlus) return '+';
    if (scan >= sizeof kPlain) return 0;
    bool shift = b.leftShift || b.rightShift;
    char c = shift ? kShifted[scan] : kPlain[scan];
    // Caps Lock turns the case round for letters alone, so with Shift held as well 'A' becomes 'a'
    // again.
    if (c >= 'a' && c <= 'z' && b.capsLock) {
        c -= 32;
    } else if (c >= 'A' && c <= 'Z' && b.capsLock) {
        c += 32;
    }
    if (b.alt) return 0;
    // Ctrl with a letter gives 1 to 26: 'c' is 0x63, and its low five bits are 3.
    if (b.ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return (c & 0x1F);
    return static_cast<uint8_t>(c);
}

// Is not told of the extended prefix, so the left and right Ctrl share one flag, and so do the two
// Alt keys.
void TrackModifier(BiosState& b, uint8_t scan, bool down) {
    if (scan == scan::kLeftShift) {
        b.leftShift = down;
    } else if (scan == scan::kRightShift) {
        b.rightShift = down;
    } else if (scan == scan::kCtrl) {
        b.ctrl = down;
    } else if (scan == scan::kAlt) {
        b.alt = down;
    }
}

bool IsModifier(uint8_t scan) {
    return scan == scan::kLeftShift || scan == scan::kRightShift || scan == scan::kCtrl || scan == scan::kAlt ||
           scan == scan::kCapsLock;
}

}  // namespace

void SetVideoMode(uint8_t mode) {
    Machine& m = Machine::Current();
    if (!m.displayOpen) {
        if (!m.replaying()) {
            StackScrub scrub;
            m.host().OpenDisplay();
        }
        m.displayOpen = true;
        m.dos.consoleOnScreen = true;
    }
    // Bit 7 of a BIOS mode number asks to keep the screen memory; it is dropped here, so 0x83 sets
    // mode 3.
    m.vga.SetMode(mode & 0x7F);
    m.bios.cursorRow = m.bios.cursorColumn = 0;
}

void SetDacBlock(uint16_t first, uint16_t count, const uint8_t* rgb) {
    Machine& m = Machine::Current();
    m.Out(kPortDacWriteIndex, first & 0xFF);
    // The DAC moves to the next colour after every third byte, so the index is written once; rgb
    // has to hold count * 3 bytes.
    for (int i = 0; i < count * 3; i++) m.Out(kPortDacData, rgb[i]);
}

void LoadRomFont8x8() {
    Machine& m = Machine::Current();
    m.vga.SetTextRows(kTextMaxRows);
    // The index port selects the register that the data port then writes, so this goes first.
    m.Out(kPortCrtcIndex, kCrtcMaximumScanLine);
    m.Out(kPortCrtcData, kMaximumScanLine8x8);
}

void WriteTeletype(uint8_t character) {
    Machine& m = Machine::Current();
    BiosState& b = m.bios;
    switch (character) {
        case '\r':
            b.cursorColumn = 0;
            return;
        case '\n':
            NewLine(m);
            return;
        case 7:
            return;  // the bell
        case 8:
            // Moves back without erasing, and stops at the left edge.
            if (b.cursorColumn > 0) b.cursorColumn--;
            return;
        default:
            break;
    }
    uint8_t* cell = Cell(m, b.cursorRow, b.cursorColumn);
    cell[0] = character;
    cell[1] = kTextAttributeGrey;
    if (++b.cursorColumn >= kTextColumns) {
        b.cursorColumn = 0;
        NewLine(m);
    }
}

uint8_t ReadCharacter() {
    Machine& m = Machine::Current();
    BiosState& b = m.bios;
    // Second half of a key without a character: the call before returned 0, and this one gives its
    // scan code. -1 means none is owed.
    if (b.pendingScanCode >= 0) {
        uint8_t scan = static_cast<uint8_t>(b.pendingScanCode);
        b.pendingScanCode = -1;
        return scan;
    }
    while (b.keyBuffer.empty()) m.IdleRead();
    BiosKey key = b.keyBuffer.front();
    b.keyBuffer.pop_front();
    if (key.character == 0) b.pendingScanCode = key.scanCode;
    return key.character;
}

void KeyboardInterrupt() {
    Machine& m = Machine::Current();
    BiosState& b = m.bios;
    uint8_t byte = m.In(kPortKeyboardData);
    bool extended = b.extendedPrefix;
    // The old flag is taken before this line replaces it, so a prefix counts for just the next
    // byte.
    b.extendedPrefix = byte == kExtendedPrefix;
    if (byte != kExtendedPrefix && byte != kPausePrefix) {
        uint8_t scan = byte & ~kBreakBit;
        bool down = (byte & kBreakBit) == 0;
        // Comes before CharacterOf, which reads the flags set here.
        TrackModifier(b, scan, down);
        if (down && scan == scan::kCapsLock) b.capsLock = !b.capsLock;
        // With the buffer full the key is dropped.
        if (down && !IsModifier(scan) && !b.keyBuffer.full()) {
            b.keyBuffer.push_back({CharacterOf(b, scan, extended), scan});
        }
    }
    // Sent for prefixes and releases too, as the interrupt controller would otherwise hold back
    // the next keyboard interrupt.
    m.Out(kPortPicCommand, kNonSpecificEoi);
}

}  // namespace pc::bios
