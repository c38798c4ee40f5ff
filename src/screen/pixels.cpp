/*
 * Reads and writes single pixels, bounds-checked, fetching Screen() on each call.
 */
#include "screen/pixels.h"

#include "screen/vga_services.h"

uint8_t ReadPixel(int x, int y) { return ReadPixelOf(Screen(), x, y); }

void WritePixel(int x, int y, uint8_t colour) {
    if (OnScreen(x, y)) Screen()[y * pc::kScreenWidth + x] = colour;
}
