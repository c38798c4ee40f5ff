#include "screen/vga_services.h"

#include <cstring>

#include "pc/bios.h"
#include "pc/hardware.h"
#include "pc/pc.h"

uint8_t WorkingPalette[kPaletteBytes];
uint8_t SavedPalette[kPaletteBytes];

namespace {

// Attribute register 11h (overscan) with bit 5 set, which keeps the picture on.
constexpr uint16_t kOverscanAddressWord = pc::kAttributeOverscan | pc::kAttributePictureOn;

bool InRetrace() { return (pc::In(pc::kPortInputStatus1) & pc::kStatusVerticalRetrace) != 0; }

}  // namespace

uint8_t* Screen() { return pc::VideoMemory(); }

void SetVideoMode(uint8_t mode) { pc::bios::SetVideoMode(mode); }

void LoadPaletteToDac() { pc::bios::SetDacBlock(0, 256, WorkingPalette); }

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    WorkingPalette[index * 3] = red;
    WorkingPalette[index * 3 + 1] = green;
    WorkingPalette[index * 3 + 2] = blue;
    pc::Out(pc::kPortDacWriteIndex, index);
    pc::Out(pc::kPortDacData, red);
    pc::Out(pc::kPortDacData, green);
    pc::Out(pc::kPortDacData, blue);
}

// The flip-flop is not reset here: every caller has just waited for the retrace,
// whose reads of 0x3DA leave it at the address.
void SetBorderColour(uint8_t colour) {
    pc::OutWord(pc::kPortAttribute, kOverscanAddressWord);
    pc::Out(pc::kPortAttribute, colour);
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
    pc::Out(pc::kPortCrtcIndex, pc::kCrtcMaximumScanLine);
    pc::Out(pc::kPortCrtcData, value);
}
