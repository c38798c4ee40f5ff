#pragma once
// What the host draws over its own pictures, never into the machine's: text in
// the ROM font and a darkened frame behind it.
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

struct Rgb {
    uint8_t r, g, b;
};

constexpr int kGlyphSide = 8;

// Text with its top left corner at (x, y), each font dot `scale` pixels square;
// RGBA pixels of a `width`-wide picture, clipped to it.
void DrawText(std::vector<uint8_t>& rgba, int width, int x, int y, int scale, std::string_view text, Rgb colour);
void FillBox(std::vector<uint8_t>& rgba, int width, int x, int y, int boxWidth, int boxHeight, Rgb colour);
// Every pixel at a third of its brightness.
void Darken(std::vector<uint8_t>& rgba);

}  // namespace host
