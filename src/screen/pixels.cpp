#include "screen/pixels.h"

#include "pc/vga.h"
#include "screen/vga_services.h"

namespace {
bool OnScreen(int x, int y) { return x >= 0 && x < pc::kScreenWidth && y >= 0 && y < pc::kScreenHeight; }
}  // namespace

uint8_t ReadPixel(int x, int y) { return OnScreen(x, y) ? Screen()[y * pc::kScreenWidth + x] : kOffScreenPixel; }

void WritePixel(int x, int y, uint8_t colour) {
    if (OnScreen(x, y)) Screen()[y * pc::kScreenWidth + x] = colour;
}
