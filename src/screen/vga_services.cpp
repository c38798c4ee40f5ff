#include "screen/vga_services.h"

#include <cstring>

#include "pc/bios.h"
#include "pc/pc.h"

uint8_t WorkingPalette[kPaletteBytes];
uint8_t SavedPalette[kPaletteBytes];

namespace {

constexpr uint16_t kPortAttribute = 0x3C0;
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;
constexpr uint16_t kPortCrtcIndex = 0x3D4;
constexpr uint16_t kPortCrtcData = 0x3D5;
constexpr uint16_t kPortInputStatus1 = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
// Attribute register 11h (overscan) with bit 5 set, which keeps the picture on.
constexpr uint16_t kOverscanAddressWord = 0x0031;
constexpr uint8_t kMaximumScanLine = 0x09;

bool InRetrace() { return (pc::In(kPortInputStatus1) & kVerticalRetrace) != 0; }

}  // namespace

uint8_t* Screen() { return pc::VideoMemory(); }

void SetVideoMode(uint8_t mode) { pc::bios::SetVideoMode(mode); }

void LoadPaletteToDac() { pc::bios::SetDacBlock(0, 256, WorkingPalette); }

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    WorkingPalette[index * 3] = red;
    WorkingPalette[index * 3 + 1] = green;
    WorkingPalette[index * 3 + 2] = blue;
    pc::Out(kPortDacWriteIndex, index);
    pc::Out(kPortDacData, red);
    pc::Out(kPortDacData, green);
    pc::Out(kPortDacData, blue);
}

// The flip-flop is not reset here: every caller has just waited for the retrace,
// whose reads of 0x3DA leave it at the address.
void SetBorderColour(uint8_t colour) {
    pc::OutWord(kPortAttribute, kOverscanAddressWord);
    pc::Out(kPortAttribute, colour);
}

void WaitRetrace() {
    WaitRetraceStart();
    WaitRetraceEnd();
}

void WaitRetraceStart() {
    while (!InRetrace()) {
    }
}

void WaitRetraceEnd() {
    while (InRetrace()) {
    }
}

void SavePalette() { std::memcpy(SavedPalette, WorkingPalette, kPaletteBytes); }

void RestorePalette() { std::memcpy(WorkingPalette, SavedPalette, kPaletteBytes); }

void SetCellHeight(uint8_t value) {
    pc::Out(kPortCrtcIndex, kMaximumScanLine);
    pc::Out(kPortCrtcData, value);
}
