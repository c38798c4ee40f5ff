#pragma once
// The emulator's ROM font: 256 glyphs of 8 x 8, compiled in from the game's own font.
#include <cstdint>

namespace pc {

const uint8_t* RomFont8x8();

}  // namespace pc
