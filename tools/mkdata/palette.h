#pragma once
// assets/palette.txt -> airbrawl.002: 256 entries of red, green, blue (0..63).
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdata {

constexpr size_t kPaletteBytes = 768;

std::vector<uint8_t> CompilePalette(const std::filesystem::path& path);

}  // namespace mkdata
