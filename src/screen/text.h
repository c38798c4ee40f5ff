#pragma once
// Text in the game's 8 x 8 font, straight into the mode 13h screen.
#include <cstdint>
#include <string_view>

constexpr uint16_t kCentred = 999;  // as x: centre the text on the screen
constexpr uint8_t kTextColour = 255;
constexpr int kMaxStringLength = 255;  // strings carry a one-byte length

void DrawChar(uint16_t x, uint8_t y, uint8_t character, uint8_t colour, uint8_t opaque);
void DrawText(uint16_t x, uint8_t y, std::string_view text, uint8_t colour, uint8_t opaque);
