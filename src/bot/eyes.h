#pragma once
// Reading one picture as a player reads the screen: is a duel on, where is each
// chopper and which way it faces, where are the shots, how full is each gauge,
// how many lamps are lit, and on the menu, which scheme each player has.
#include <array>
#include <cstdint>
#include <optional>

#include "bot/look.h"
#include "pc/vga.h"

namespace bot {

constexpr int kMaxShotsSeen = 32;  // sixteen slots; room for text on a result screen

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct ChopperSeen {
    bool seen = false;
    Point at;  // the top-left pixel of its box
    bool facingRight = false;
};

struct Sight {
    bool duel = false;  // the panel is up and a battlefield below it
    ChopperSeen choppers[kPlayers];
    std::array<Point, kMaxShotsSeen> shots{};
    int shotCount = 0;
    int fuel[kPlayers] = {};              // lit gauge cells
    int lampsLit[kPlayers] = {};          // lit score lamps
    std::array<uint8_t, 3> padLight{};    // changes every duel frame, and only then
    std::optional<int> scheme[kPlayers];  // the menu's field, when it shows a scheme's name
};

class Eyes {
public:
    explicit Eyes(const Look& look);
    // `background`, when given, is the battlefield as the duel began: only what differs from it
    // is looked at for choppers and shots.
    Sight See(const pc::Vga& vga, const uint8_t* background = nullptr) const;
    const Look& look() const { return look_; }
    // Only the menu's schemes, for a host that wants no more: nullopt unless the picture is the
    // menu and names both players' schemes.
    std::optional<std::array<int, kPlayers>> MenuSchemes(const pc::Vga& vga) const;

private:
    enum class Colour : uint8_t { Sky, Player1, Player2, Shot, Other };
    struct Anchor {
        int image;
        Point offset;  // the image's first pixel of its own player's colours, row by row
    };
    bool ShowsDuel(const uint8_t* memory) const;
    void ReadPanel(const pc::Vga& vga, Sight& sight) const;
    void FindChoppers(const uint8_t* memory, const uint8_t* background, Sight& sight) const;
    ChopperSeen Match(const uint8_t* memory, int player, Point first) const;
    std::optional<int> ReadScheme(const uint8_t* memory, int player) const;

    Look look_;
    std::array<Colour, 256> colours_{};
    std::vector<Anchor> anchors_[kPlayers];
};

}  // namespace bot
