#pragma once
// assets/battlefields.txt -> airbrawl.004: 50 battlefields of 12 rows of 20
// tile numbers (sprite images), checked on the pixels of the tiles.
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdata {

constexpr int kBattlefieldCount = 50;
constexpr int kFieldRows = 12;
constexpr int kFieldColumns = 20;
constexpr int kFieldBytes = kFieldRows * kFieldColumns;
constexpr size_t kBattlefieldsBytes = kBattlefieldCount * kFieldBytes;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFieldTop = 8;  // the panel is above
using Screen = std::array<uint8_t, kScreenWidth * kScreenHeight>;
constexpr int kBoxWidth = 16;            // a chopper's box is kBoxWidth x kBoxHeight
constexpr int kSpawnTop = 12;            // both spawn boxes: rows 12..22
constexpr int kSpawnLeft[2] = {4, 300};  // player 1's and player 2's columns

// One battlefield's kFieldBytes tile numbers drawn from the sprite `sheet` as the game draws them.
void DrawField(const uint8_t* tiles, const std::vector<uint8_t>& sheet, Screen& screen);

// `sheet` is the compiled sprite sheet the tiles are drawn from.
std::vector<uint8_t> CompileBattlefields(const std::filesystem::path& path, const std::vector<uint8_t>& sheet);

}  // namespace mkdata
