#pragma once
// The palette entries the game gives a fixed meaning. The artwork follows them,
// and whoever reads the picture (a bot, a test) reads them from here.
#include <array>
#include <cstdint>

constexpr uint8_t kSkyColour = 0;  // the only colour that is not solid
constexpr int kGaugeCells = 32;
constexpr uint8_t kGaugeFirstEntry[2] = {32, 64};  // cell k (1..32) of a player is its first entry + k - 1
constexpr int kScoreLamps = 10;
constexpr uint8_t kLampFirstEntry[2] = {96, 112};  // lamp k (1..10) of a player is its first entry + k - 1
constexpr std::array<uint8_t, 3> kLitLampColour = {63, 15, 7};
constexpr uint8_t kFirstPadColour = 128;  // a chopper over 128..132 refuels
constexpr uint8_t kLastPadColour = 132;
constexpr uint8_t kPadLightEntry = 132;  // recoloured every duel frame
constexpr uint8_t kShotColour = 255;     // shots, and the text of the graphics screens
