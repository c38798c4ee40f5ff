#pragma once
// The VGA: 256 KiB reduced to what mode 13h and the text modes use, the DAC,
// the attribute controller, the CRT controller and input status register 1.
#include <array>
#include <cstdint>

#include "pc/hardware.h"

namespace pc {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
constexpr int kVideoWindowBytes = 65536;  // segment A000h
constexpr int kTextColumns = 80;
constexpr int kTextMaxRows = 50;
constexpr int kTextBytes = kTextColumns * kTextMaxRows * 2;  // characters and attributes
constexpr int kScanLines = 400;                              // every mode here shows 400 scan lines
constexpr int kDacEntries = 256;

constexpr uint8_t kTextAttributeGrey = 0x07;  // light grey on black, every cell after a mode set

constexpr uint8_t kModeText40 = 0x00;
constexpr uint8_t kModeText80 = 0x02;  // 80 x 25, grey on colour cards: shown as mode 3
constexpr uint8_t kModeColourText80 = 0x03;
constexpr uint8_t kModeGraphics13h = 0x13;

class Vga {
public:
    Vga();

    uint8_t In(uint16_t port, bool inRetrace);
    void Out(uint16_t port, uint8_t value);

    // Mode set by the BIOS: clears memory, loads the mode's palette and registers.
    void SetMode(uint8_t mode);
    void SetTextRows(int rows) { textRows_ = rows; }

    uint8_t mode() const { return mode_; }
    bool graphics() const { return mode_ == kModeGraphics13h; }
    int textRows() const { return textRows_; }
    uint8_t* memory() { return memory_.data(); }
    const uint8_t* memory() const { return memory_.data(); }
    uint8_t* textMemory() { return text_.data(); }
    const uint8_t* textMemory() const { return text_.data(); }
    const std::array<uint8_t, kDacEntries * 3>& dac() const { return dac_; }
    uint8_t crtc(uint8_t index) const { return crtc_[index % crtc_.size()]; }
    uint8_t overscan() const { return attribute_[kAttributeOverscan]; }
    bool pictureEnabled() const { return (attributeAddress_ & kAttributePictureOn) != 0; }
    // Pixel rows per scan line step: scan line s shows row s / cellLines().
    int cellLines() const { return (crtc_[kCrtcMaximumScanLine] & kCrtcScanLineMask) + 1; }

private:
    void LoadGraphicsPalette();
    void LoadTextPalette();
    void WriteAttribute(uint8_t value);

    uint8_t mode_ = kModeColourText80;
    int textRows_ = 25;
    std::array<uint8_t, kVideoWindowBytes> memory_{};
    std::array<uint8_t, kTextBytes> text_{};
    std::array<uint8_t, kDacEntries * 3> dac_{};
    uint8_t dacWriteIndex_ = 0;
    uint8_t dacReadIndex_ = 0;
    int dacWriteComponent_ = 0;
    int dacReadComponent_ = 0;
    bool attributeExpectsData_ = false;  // the address/data flip-flop
    uint8_t attributeAddress_ = kAttributePictureOn;
    std::array<uint8_t, 0x15> attribute_{};
    uint8_t crtcIndex_ = 0;
    std::array<uint8_t, 0x19> crtc_{};
};

}  // namespace pc
