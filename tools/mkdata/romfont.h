#pragma once
// The emulated PC's ROM font, as a C++ fragment the machine's sources include.
#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

// "static const unsigned char kRomFont8x8[2048] = { ... };" holding `font`.
std::string RomFontFragment(const std::vector<uint8_t>& font);

}  // namespace mkdata
