#pragma once
// The PC's fixed numbers, in one place for the devices of pc/, the BIOS and
// the game alike: I/O ports, their bits, interrupt vectors and the keyboard's
// set-1 scan codes.
#include <cstdint>

namespace pc {

// I/O ports.
constexpr uint16_t kPortPicCommand = 0x20;    // master interrupt controller
constexpr uint16_t kPortKeyboardData = 0x60;  // the byte IRQ 1 was raised for
constexpr uint16_t kPortB = 0x61;             // system control port B
constexpr uint16_t kPortGame = 0x201;
constexpr uint16_t kPortAttribute = 0x3C0;      // attribute controller: address, then data
constexpr uint16_t kPortAttributeRead = 0x3C1;  // attribute controller data read
constexpr uint16_t kPortDacReadIndex = 0x3C7;
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;  // red, green, blue in turn; the index moves on after blue
constexpr uint16_t kPortCrtcIndex = 0x3D4;
constexpr uint16_t kPortCrtcData = 0x3D5;
constexpr uint16_t kPortInputStatus1 = 0x3DA;  // a read also puts the attribute flip-flop at the address
// The VGA's ports: the attribute controller to the DAC, and the CRT controller to input status 1.
constexpr uint16_t kPortVgaFirst = 0x3C0;
constexpr uint16_t kPortVgaLast = 0x3CF;
constexpr uint16_t kPortVgaCrtcFirst = 0x3D4;
constexpr uint16_t kPortVgaCrtcLast = 0x3DA;

// Values and bits of those ports.
constexpr uint8_t kNonSpecificEoi = 0x20;         // to the PIC: the interrupt in service has ended
constexpr uint8_t kPortBAcknowledge = 0x80;       // pulsed: the XT's keyboard acknowledge
constexpr uint8_t kStatusVerticalRetrace = 0x08;  // input status 1
constexpr uint8_t kStatusDisplayDisabled = 0x01;  // input status 1: no picture being drawn
constexpr uint8_t kGameAxisX = 0x01;              // game port: stick A's x timer running
constexpr uint8_t kGameAxisY = 0x02;              // game port: stick A's y timer running
constexpr uint8_t kGameButton1 = 0x10;            // game port: 0 while stick A's button 1 is pressed
constexpr uint8_t kGameButton2 = 0x20;            // game port: 0 while stick A's button 2 is pressed
constexpr uint8_t kGameStickBButtons = 0xC0;      // game port: stick B's two buttons
constexpr uint8_t kCrtcMaximumScanLine = 0x09;    // CRTC register: scan lines a row, less one, in bits 0..4
constexpr uint8_t kCrtcScanLineMask = 0x1F;       // those bits of it
constexpr uint8_t kAttributeOverscan = 0x11;      // attribute register: the border colour
constexpr uint8_t kAttributePictureOn = 0x20;     // attribute address bit 5; clear blanks the picture
constexpr uint8_t kAttributeRegisterMask = 0x1F;  // attribute address bits naming the register

// Interrupt vectors.
constexpr uint8_t kKeyboardVector = 9;  // IRQ 1

// Keyboard bytes: set-1 make codes; a break code is the make code with bit 7 set.
constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kExtendedPrefix = 0xE0;  // sent before a grey key's code
constexpr uint8_t kPausePrefix = 0xE1;

namespace scan {

constexpr uint8_t kEscape = 0x01;
constexpr uint8_t k1 = 0x02;
constexpr uint8_t k2 = 0x03;
constexpr uint8_t k3 = 0x04;
constexpr uint8_t k4 = 0x05;
constexpr uint8_t k5 = 0x06;
constexpr uint8_t k6 = 0x07;
constexpr uint8_t k7 = 0x08;
constexpr uint8_t k8 = 0x09;
constexpr uint8_t k9 = 0x0A;
constexpr uint8_t k0 = 0x0B;
constexpr uint8_t kMinus = 0x0C;
constexpr uint8_t kEquals = 0x0D;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kQ = 0x10;
constexpr uint8_t kW = 0x11;
constexpr uint8_t kE = 0x12;
constexpr uint8_t kR = 0x13;
constexpr uint8_t kT = 0x14;
constexpr uint8_t kY = 0x15;
constexpr uint8_t kU = 0x16;
constexpr uint8_t kI = 0x17;
constexpr uint8_t kO = 0x18;
constexpr uint8_t kP = 0x19;
constexpr uint8_t kLeftBracket = 0x1A;
constexpr uint8_t kRightBracket = 0x1B;
constexpr uint8_t kEnter = 0x1C;  // after the prefix: keypad Enter
constexpr uint8_t kCtrl = 0x1D;   // after the prefix: right Ctrl
constexpr uint8_t kA = 0x1E;
constexpr uint8_t kS = 0x1F;
constexpr uint8_t kD = 0x20;
constexpr uint8_t kF = 0x21;
constexpr uint8_t kG = 0x22;
constexpr uint8_t kH = 0x23;
constexpr uint8_t kJ = 0x24;
constexpr uint8_t kK = 0x25;
constexpr uint8_t kL = 0x26;
constexpr uint8_t kSemicolon = 0x27;
constexpr uint8_t kApostrophe = 0x28;
constexpr uint8_t kGrave = 0x29;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kBackslash = 0x2B;
constexpr uint8_t kZ = 0x2C;
constexpr uint8_t kX = 0x2D;
constexpr uint8_t kC = 0x2E;
constexpr uint8_t kV = 0x2F;
constexpr uint8_t kB = 0x30;
constexpr uint8_t kN = 0x31;
constexpr uint8_t kM = 0x32;
constexpr uint8_t kComma = 0x33;
constexpr uint8_t kPeriod = 0x34;
constexpr uint8_t kSlash = 0x35;  // after the prefix: keypad /
constexpr uint8_t kRightShift = 0x36;
constexpr uint8_t kKeypadMultiply = 0x37;
constexpr uint8_t kAlt = 0x38;  // after the prefix: right Alt
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kCapsLock = 0x3A;
constexpr uint8_t kF1 = 0x3B;  // F1..F10 run on to 0x44
constexpr uint8_t kF2 = 0x3C;
constexpr uint8_t kF3 = 0x3D;
constexpr uint8_t kF4 = 0x3E;
constexpr uint8_t kF5 = 0x3F;
constexpr uint8_t kF6 = 0x40;
constexpr uint8_t kF7 = 0x41;
constexpr uint8_t kF8 = 0x42;
constexpr uint8_t kF9 = 0x43;
constexpr uint8_t kF10 = 0x44;
constexpr uint8_t kNumLock = 0x45;
constexpr uint8_t kScrollLock = 0x46;
// The keypad; its cursor keys, and after the prefix the grey keys of the same names.
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPageUp = 0x49;
constexpr uint8_t kKeypadMinus = 0x4A;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kKeypadCentre = 0x4C;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kKeypadPlus = 0x4E;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPageDown = 0x51;
constexpr uint8_t kInsert = 0x52;
constexpr uint8_t kDelete = 0x53;
constexpr uint8_t kNonUsBackslash = 0x56;
constexpr uint8_t kF11 = 0x57;
constexpr uint8_t kF12 = 0x58;

}  // namespace scan
}  // namespace pc
