#include "pc/vga.h"

#include <algorithm>

namespace pc {

namespace {

// CRTC register 9 after a mode set: one doubled scan line per row, line compare bit 9.
constexpr uint8_t kMode13hMaximumScanLine = 0x41;
constexpr uint8_t kText8x16MaximumScanLine = 0x4F;

// The sixteen colours of the text modes and of the default palette's first entries.
constexpr uint8_t kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// The grey ramp of default entries 16..31.
constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The default palette's hue wheels: for each of nine (bright, dim) pairs, 24 hues
// from blue through magenta, red, yellow, green and cyan back towards blue.
struct Wheel {
    uint8_t steps[5];  // dim .. bright
};
constexpr Wheel kWheels[9] = {{{0, 16, 31, 47, 63}}, {{31, 39, 47, 55, 63}}, {{45, 49, 54, 58, 63}},
                              {{0, 7, 14, 21, 28}},  {{14, 17, 21, 24, 28}}, {{20, 22, 24, 26, 28}},
                              {{0, 4, 8, 12, 16}},   {{8, 10, 12, 14, 16}},  {{11, 12, 13, 15, 16}}};

// One hue of a wheel: each of its six turns moves one component over four steps.
std::array<uint8_t, 3> WheelHue(int turn, uint8_t lo, uint8_t hi, uint8_t up, uint8_t down) {
    switch (turn) {
        case 0:
            return {up, lo, hi};  // red rises
        case 1:
            return {hi, lo, down};  // blue falls
        case 2:
            return {hi, up, lo};  // green rises
        case 3:
            return {down, hi, lo};  // red falls
        case 4:
            return {lo, hi, up};  // blue rises
        default:
            return {lo, down, hi};  // green falls
    }
}

}  // namespace

Vga::Vga() { SetMode(kModeColourText80); }

void Vga::SetMode(uint8_t mode) {
    mode_ = mode;
    memory_.fill(0);
    text_.fill(0);
    for (size_t i = 1; i < text_.size(); i += 2) text_[i] = kTextAttributeGrey;
    crtc_.fill(0);
    attribute_.fill(0);
    attributeAddress_ = kAttributePictureOn;
    attributeExpectsData_ = false;
    textRows_ = 25;
    if (mode == kModeGraphics13h) {
        crtc_[kCrtcMaximumScanLine] = kMode13hMaximumScanLine;
        LoadGraphicsPalette();
    } else {
        crtc_[kCrtcMaximumScanLine] = kText8x16MaximumScanLine;
        LoadTextPalette();
    }
}

void Vga::LoadTextPalette() {
    dac_.fill(0);
    for (int i = 0; i < 16; i++) std::copy_n(kTextColours[i], 3, &dac_[i * 3]);
}

void Vga::LoadGraphicsPalette() {
    LoadTextPalette();
    for (int i = 0; i < 16; i++) std::fill_n(&dac_[(16 + i) * 3], 3, kGreys[i]);
    int entry = 32;
    for (const Wheel& wheel : kWheels) {
        const uint8_t lo = wheel.steps[0], hi = wheel.steps[4];
        for (int hue = 0; hue < 24; hue++) {
            int turn = hue / 4, step = hue % 4;
            uint8_t up = wheel.steps[step], down = wheel.steps[4 - step];
            std::array<uint8_t, 3> rgb = WheelHue(turn, lo, hi, up, down);
            std::copy(rgb.begin(), rgb.end(), &dac_[entry++ * 3]);
        }
    }
}

uint8_t Vga::In(uint16_t port, bool inRetrace) {
    switch (port) {
        case kPortInputStatus1:
            attributeExpectsData_ = false;
            return inRetrace ? (kStatusVerticalRetrace | kStatusDisplayDisabled) : 0;
        case kPortAttribute:
            return attributeAddress_;
        case kPortAttributeRead:
            return attribute_[(attributeAddress_ & kAttributeRegisterMask) % attribute_.size()];
        case kPortDacWriteIndex:
            return dacWriteIndex_;
        case kPortDacData: {
            uint8_t value = dac_[dacReadIndex_ * 3 + dacReadComponent_];
            if (++dacReadComponent_ == 3) {
                dacReadComponent_ = 0;
                dacReadIndex_++;
            }
            return value;
        }
        case kPortCrtcIndex:
            return crtcIndex_;
        case kPortCrtcData:
            return crtc_[crtcIndex_ % crtc_.size()];
        default:
            return 0xFF;
    }
}

void Vga::Out(uint16_t port, uint8_t value) {
    switch (port) {
        case kPortAttribute:
            WriteAttribute(value);
            break;
        case kPortAttributeRead:
            break;  // the data read port takes no writes
        case kPortDacReadIndex:
            dacReadIndex_ = value;
            dacReadComponent_ = 0;
            break;
        case kPortDacWriteIndex:
            dacWriteIndex_ = value;
            dacWriteComponent_ = 0;
            break;
        case kPortDacData:
            dac_[dacWriteIndex_ * 3 + dacWriteComponent_] = value & 0x3F;
            if (++dacWriteComponent_ == 3) {
                dacWriteComponent_ = 0;
                dacWriteIndex_++;
            }
            break;
        case kPortCrtcIndex:
            crtcIndex_ = value;
            break;
        case kPortCrtcData:
            if (crtcIndex_ < crtc_.size()) crtc_[crtcIndex_] = value;
            break;
        default:
            break;
    }
}

void Vga::WriteAttribute(uint8_t value) {
    if (!attributeExpectsData_) {
        attributeAddress_ = value;  // bit 5 clear blanks the picture to the overscan colour
    } else {
        uint8_t index = attributeAddress_ & kAttributeRegisterMask;
        if (index < attribute_.size()) attribute_[index] = value;
    }
    attributeExpectsData_ = !attributeExpectsData_;
}

}  // namespace pc
