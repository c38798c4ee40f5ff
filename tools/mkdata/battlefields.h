#pragma once
// assets/battlefields.txt -> airbrawl.004: 50 battlefields of 12 rows of 20
// tile numbers (sprite images), checked on the pixels of the tiles.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdata {

constexpr int kBattlefieldCount = 50;
constexpr int kFieldRows = 12;
constexpr int kFieldColumns = 20;
constexpr int kFieldBytes = kFieldRows * kFieldColumns;
constexpr size_t kBattlefieldsBytes = kBattlefieldCount * kFieldBytes;

// `sheet` is the compiled sprite sheet the tiles are drawn from.
std::vector<uint8_t> CompileBattlefields(const std::filesystem::path& path, const std::vector<uint8_t>& sheet);

}  // namespace mkdata
