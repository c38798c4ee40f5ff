#pragma once
// The one place the duel reads and writes single pixels of the screen.
// Outside the 320 x 200 screen every pixel reads as solid, not a pad, and
// writes there are dropped: the bottom edge of the screen is ground.
#include <cstdint>

#include "pc/vga.h"

constexpr uint8_t kOffScreenPixel = 254;

inline bool OnScreen(int x, int y) { return x >= 0 && x < pc::kScreenWidth && y >= 0 && y < pc::kScreenHeight; }

// For loops over many pixels: `screen` is Screen(), taken once outside the loop.
inline uint8_t ReadPixelOf(const uint8_t* screen, int x, int y) {
    return OnScreen(x, y) ? screen[y * pc::kScreenWidth + x] : kOffScreenPixel;
}

uint8_t ReadPixel(int x, int y);
void WritePixel(int x, int y, uint8_t colour);
