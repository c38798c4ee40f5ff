#pragma once
// The whole data compiler: assets/ in, the game's seven data files out.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkdata {

constexpr int kDataFileCount = 7;  // airbrawl.000 .. airbrawl.006
// What each airbrawl.00n holds.
constexpr int kSpriteFile = 0;
constexpr int kPicturesFile = 1;
constexpr int kPaletteFile = 2;
constexpr int kFontFile = 3;
constexpr int kBattlefieldsFile = 4;
constexpr int kTitleMusicFile = 5;
constexpr int kDuelMusicFile = 6;

struct DataFiles {
    std::array<std::vector<uint8_t>, kDataFileCount> bytes;  // bytes[n] is airbrawl.00n
    std::string romFont;                                     // the C++ fragment
};

// Compiles every source under `assets`; throws Fault on the first fault.
DataFiles CompileAll(const std::filesystem::path& assets);

// Writes all files or, on a failure, none: each goes to a temporary name
// first and is renamed into place only when every one was written.
// Returns false with `error` set on failure.
bool WriteAll(const DataFiles& files, const std::filesystem::path& outDir, const std::filesystem::path& romFontPath,
              std::string& error);

std::string DataFileName(int n);

}  // namespace mkdata
