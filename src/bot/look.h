#pragma once
// What a bot knows before it sees a picture, as a player knows the game: how
// each chopper looks, what the colours of the panel and the pads mean, where
// the menu names each player's scheme, and the keys of each scheme. The
// program fills it from the game's own tables and data files.
#include <array>
#include <cstdint>
#include <vector>

#include "host/common/keys.h"

namespace bot {

constexpr int kPlayers = 2;
constexpr int kBoxWidth = 16;  // a chopper's box, as the duel draws and probes it
constexpr int kBoxHeight = 11;
constexpr int kNameCells = 10;  // a scheme's name on the menu, in characters
constexpr int kCellSide = 8;    // a character cell of the menu's text
constexpr int kSchemes = 3;     // keyboard 1, keyboard 2, joystick
constexpr int kJoystickScheme = 2;

// The keys of a scheme, in the order a scheme lists them.
enum class Control : uint8_t { Up, Right, Down, Left, Fire };
constexpr int kControls = 5;

struct ChopperImage {
    std::array<uint8_t, kBoxWidth * kBoxHeight> pixels{};
    bool facingRight = false;
};

// A name as the menu draws it: row by row, a set bit (leftmost the highest) a pixel of text.
using NameBitmap = std::array<std::array<uint8_t, kNameCells>, kCellSide>;

struct Look {
    std::vector<ChopperImage> choppers[kPlayers];
    uint8_t sky = 0;
    uint8_t shot = 0;  // shots, and the text of the graphics screens
    uint8_t padFirst = 0, padLast = 0, padLight = 0;
    uint8_t gaugeFirst[kPlayers] = {};
    int gaugeCells = 0;
    uint8_t lampFirst[kPlayers] = {};
    int lamps = 0;
    std::array<uint8_t, 3> litLamp{};
    int panelRows = 0;  // the battlefield starts below them
    int schemeFieldX = 0;
    int schemeFieldY[kPlayers] = {};
    NameBitmap schemeNames[kSchemes]{};
    host::KeyCode keys[kSchemes - 1][kControls] = {};  // the keyboard schemes'
};

}  // namespace bot
