#pragma once
// The one place the duel reads and writes single pixels of the screen.
// Outside the 320 x 200 screen every pixel reads as solid, not a pad, and
// writes there are dropped: the bottom edge of the screen is ground.
#include <cstdint>

constexpr uint8_t kOffScreenPixel = 254;

uint8_t ReadPixel(int x, int y);
void WritePixel(int x, int y, uint8_t colour);
