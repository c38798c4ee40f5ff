/*
 * Hands out the address of a glyph table compiled in here.
 */
#include "pc/rom_font.h"

#include "rom_font.inc"

namespace pc {

const uint8_t* RomFont8x8() { return kRomFont8x8; }

}  // namespace pc
