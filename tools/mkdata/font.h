#pragma once
// assets/font.txt -> airbrawl.003: 256 glyphs of 8x8 pixels, 8 bytes each.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdata {

constexpr int kGlyphCount = 256;
constexpr int kGlyphRows = 8;
constexpr size_t kFontBytes = kGlyphCount * kGlyphRows;

std::vector<uint8_t> CompileFont(const std::filesystem::path& path);

}  // namespace mkdata
