#pragma once
// assets/sprites/*.txt -> airbrawl.000: 52 images of 16x16 palette entries.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdata {

constexpr size_t kSpriteSheetBytes = 13312;

// Reads every .txt in `directory`, in name order, and checks each image
// against the use the game makes of it.
std::vector<uint8_t> CompileSprites(const std::filesystem::path& directory);

}  // namespace mkdata
