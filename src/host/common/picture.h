#pragma once
// The picture a VGA monitor shows: 400 scan lines framed by the overscan border.
#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace host {

// The canvas holds 640 dots by 400 scan lines (a mode 13h pixel is two dots
// wide) inside a border of 16 dots at the sides and 8 scan lines above and below.
constexpr int kBorderDots = 16;
constexpr int kBorderLines = 8;
constexpr int kCanvasWidth = 640 + 2 * kBorderDots;
constexpr int kCanvasHeight = pc::kScanLines + 2 * kBorderLines;
// A screenshot shows the canvas at the monitor's 4:3: scan lines 1.2 dots tall.
constexpr int kScreenshotWidth = kCanvasWidth;
constexpr int kScreenshotHeight = kCanvasHeight * 6 / 5;

// 6-bit DAC intensity to 8 bits.
inline uint8_t DacTo8(uint8_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

// RGBA bytes, kCanvasWidth x kCanvasHeight.
void RenderCanvas(const pc::Vga& vga, std::vector<uint8_t>& rgba);
void ScaleNearest(const std::vector<uint8_t>& rgba, int width, int height, std::vector<uint8_t>& out, int outWidth,
                  int outHeight);

}  // namespace host
