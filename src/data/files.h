#pragma once
// The data files and the buffers they are read into once, at start.
#include <cstdint>
#include <string_view>

constexpr int kSpriteImages = 52;
constexpr int kSpriteBytes = 256;  // 16 x 16
constexpr int kSpriteSheetBytes = kSpriteImages * kSpriteBytes;
constexpr int kPanelBytes = 2560;  // 8 rows of 320
constexpr int kTitleBytes = 9280;  // 29 rows of 320
constexpr int kFontBytes = 2048;   // 256 glyphs of 8 x 8
constexpr int kBattlefields = 50;
constexpr int kBattlefieldRows = 12;
constexpr int kBattlefieldColumns = 20;
constexpr int kBattlefieldBytes = kBattlefieldRows * kBattlefieldColumns;
constexpr int kBattlefieldSetBytes = kBattlefields * kBattlefieldBytes;
constexpr int kPaletteBytes = 768;  // 256 entries of red, green, blue, 0..63 each
constexpr const char* kSpriteFileName = "airbrawl.000";
constexpr const char* kFontFileName = "airbrawl.003";

extern uint8_t SpriteSheet[kSpriteSheetBytes];
// The panel and the title picture lie back to back, so that one read fills both.
struct PanelAndTitle {
    uint8_t PanelImage[kPanelBytes];
    uint8_t TitleImage[kTitleBytes];
};
extern PanelAndTitle PanelAndTitleImages;
extern uint8_t Font[kFontBytes];
extern uint8_t BattlefieldSet[kBattlefieldSetBytes];

// Reads the file whole into `buffer`, at most `bufferSize` bytes of it.
bool LoadDataFile(std::string_view name, uint8_t* buffer, long bufferSize);
// The message and a line end on standard output; the process ends with `exitCode`.
[[noreturn]] void FailWithMessage(std::string_view message, uint8_t exitCode);
// The five loaded files in their order; a failure ends the process with 10..14.
// The palette file goes into `palette`: the screen's working palette, which data does not see.
void LoadDataFiles(uint8_t* palette);
// Warns on standard error of any data file whose size is not its format's.
void CheckDataFileSizes();
