/*
 * Turns one VGA picture into a Sight. The constructor prepares what later calls only read: a class
 * for each of the 256 colour numbers, and for each chopper image the place of its first pixel in
 * its player's own colours. See then looks for both gauges in the panel, and that decides whether
 * it reads scheme names or the panel and battlefield. On the battlefield, FindChoppers scans for
 * the first own-coloured pixel of each player and Match lays that player's images over it.
 */
#include "bot/eyes.h"

#include <algorithm>
#include <cstring>

namespace bot {

namespace {

constexpr int kImagePixels = kBoxWidth * kBoxHeight;
constexpr int kMatchSlack = 12;  // pixels of a box a shot or the other chopper may cover
// The screen width has to be a multiple of this, or the last comparison in a row would read past
// the row's end.
constexpr int kSameRun = 8;      // pixels compared with the background at once

bool Black(const pc::Vga& vga, int entry) {
    const uint8_t* rgb = &vga.dac()[entry * 3];
    return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
}

bool Shows(const pc::Vga& vga, int entry, const std::array<uint8_t, 3>& rgb) {
    return std::equal(rgb.begin(), rgb.end(), &vga.dac()[entry * 3]);
}

}  // namespace

// A colour belongs to a player when only that player's images use it.
Eyes::Eyes(const Look& look) : look_(look) {
    std::array<bool, 256> used[kPlayers]{};
    for (int player = 0; player < kPlayers; player++) {
        for (const ChopperImage& image : look_.choppers[player]) {
            for (uint8_t colour : image.pixels) used[player][colour] = true;
        }
    }
    for (int colour = 0; colour < 256; colour++) {
        // Sky and shot are tested first, so they keep their class even when chopper images contain
        // them. A colour both players use, or neither, ends up as Other and is skipped in the
        // scan.
        colours_[colour] = colour == look_.sky                   ? Colour::Sky
                           : colour == look_.shot                ? Colour::Shot
                           : used[0][colour] && !used[1][colour] ? Colour::Player1
                           : used[1][colour] && !used[0][colour] ? Colour::Player2
                                                                 : Colour::Other;
    }
    for (int player = 0; player < kPlayers; player++) {
        Colour own = player == 0 ? Colour::Player1 : Colour::Player2;
        for (int i = 0; i < static_cast<int>(look_.choppers[player].size()); i++) {
            const auto& pixels = look_.choppers[player][i].pixels;
            auto first = std::find_if(pixels.begin(), pixels.end(), [&](uint8_t c) { return colours_[c] == own; });
            // An image without a single own colour gets no anchor, so Match never tries it.
            if (first == pixels.end()) continue;
            int at = static_cast<int>(first - pixels.begin());
            // Index 37 in a box 16 wide is column 5, row 2.
            anchors_[player].push_back({i, {at % kBoxWidth, at / kBoxWidth}});
        }
    }
}

// The panel holds both gauges: no other screen of the game draws their colours.
bool Eyes::ShowsDuel(const uint8_t* memory) const {
    bool gauge[kPlayers] = {};
    for (int i = 0; i < look_.panelRows * pc::kScreenWidth && !(gauge[0] && gauge[1]); i++) {
        for (int player = 0; player < kPlayers; player++) {
            // Taken as an int, so a colour below the gauge's first goes negative and fails the
            // range test instead of wrapping.
            int cell = memory[i] - look_.gaugeFirst[player];
            if (cell >= 0 && cell < look_.gaugeCells) gauge[player] = true;
        }
    }
    return gauge[0] && gauge[1];
}

// Fuel and lamps are read from the palette, not from pixels: a gauge cell counts while its entry
// isn't black. The counts are added to, so the Sight must come in with zeros.
void Eyes::ReadPanel(const pc::Vga& vga, Sight& sight) const {
    for (int player = 0; player < kPlayers; player++) {
        for (int cell = 0; cell < look_.gaugeCells; cell++) {
            sight.fuel[player] += !Black(vga, look_.gaugeFirst[player] + cell);
        }
        for (int lamp = 0; lamp < look_.lamps; lamp++) {
            sight.lampsLit[player] += Shows(vga, look_.lampFirst[player] + lamp, look_.litLamp);
        }
    }
    std::copy_n(&vga.dac()[look_.padLight * 3], 3, sight.padLight.begin());
}

// The image of the player's that fits best where its first own pixel lies.
ChopperSeen Eyes::Match(const uint8_t* memory, int player, Point first) const {
    ChopperSeen best;
    // A box has 176 pixels, so the score to beat is 163 and a match needs at least 164 equal
    // pixels.
    int bestScore = kImagePixels - kMatchSlack - 1;
    for (const Anchor& anchor : anchors_[player]) {
        // With the pixel found at (100, 50) and an offset of (5, 2), the box starts at (95, 48).
        Point at{first.x - anchor.offset.x, first.y - anchor.offset.y};
        // Keeps the comparison below inside screen memory and out of the panel.
        if (at.x < 0 || at.x + kBoxWidth > pc::kScreenWidth || at.y < look_.panelRows ||
            at.y + kBoxHeight > pc::kScreenHeight) {
            continue;
        }
        const ChopperImage& image = look_.choppers[player][anchor.image];
        int score = 0;
        for (int row = 0; row < kBoxHeight; row++) {
            const uint8_t* screen = memory + (at.y + row) * pc::kScreenWidth + at.x;
            for (int column = 0; column < kBoxWidth; column++) {
                score += screen[column] == image.pixels[row * kBoxWidth + column];
            }
        }
        // On a tie the earlier image stays.
        if (score > bestScore) {
            bestScore = score;
            best = {true, at, image.facingRight};
        }
    }
    return best;
}

void Eyes::FindChoppers(const uint8_t* memory, const uint8_t* background, Sight& sight) const {
    std::optional<Point> first[kPlayers];
    for (int y = look_.panelRows; y < pc::kScreenHeight; y++) {
        const uint8_t* row = memory + y * pc::kScreenWidth;
        const uint8_t* still = background ? background + y * pc::kScreenWidth : nullptr;
        if (still && std::memcmp(row, still, pc::kScreenWidth) == 0) continue;
        for (int x = 0; x < pc::kScreenWidth; x++) {
            if (still && x % kSameRun == 0 && std::memcmp(row + x, still + x, kSameRun) == 0) {
                // The loop's own step adds the last one: from 16 to 23, then on to 24.
                x += kSameRun - 1;
                continue;
            }
            Colour colour = colours_[row[x]];
            if (colour == Colour::Sky || colour == Colour::Other) continue;
            if (colour == Colour::Shot) {
                // Each pixel of the shot colour takes an entry. Once the array is full the rest
                // are dropped, but the scan goes on for the choppers.
                if (sight.shotCount < kMaxShotsSeen) sight.shots[sight.shotCount++] = {x, y};
            } else {
                int player = colour == Colour::Player1 ? 0 : 1;
                // The scan runs row by row, the same order in which the anchors were found, so the
                // two pixels correspond.
                if (!first[player]) first[player] = Point{x, y};
            }
        }
    }
    for (int player = 0; player < kPlayers; player++) {
        if (first[player]) sight.choppers[player] = Match(memory, player, *first[player]);
    }
}

std::optional<int> Eyes::ReadScheme(const uint8_t* memory, int player) const {
    NameBitmap shown{};
    for (int row = 0; row < kCellSide; row++) {
        const uint8_t* line = memory + (look_.schemeFieldY[player] + row) * pc::kScreenWidth + look_.schemeFieldX;
        for (int x = 0; x < kNameCells * kCellSide; x++) {
            // Column 10 falls in cell 1 and sets bit 0x80 >> 2, which is 0x20.
            if (line[x] == look_.shot) shown[row][x / kCellSide] |= 0x80 >> (x % kCellSide);
        }
    }
    for (int scheme = 0; scheme < kSchemes; scheme++) {
        // Every bit has to agree; one pixel of difference means no scheme.
        if (shown == look_.schemeNames[scheme]) return scheme;
    }
    return std::nullopt;
}

std::optional<std::array<int, kPlayers>> Eyes::MenuSchemes(const pc::Vga& vga) const {
    if (!vga.graphics() || ShowsDuel(vga.memory())) return std::nullopt;
    std::array<int, kPlayers> schemes{};
    for (int player = 0; player < kPlayers; player++) {
        std::optional<int> scheme = ReadScheme(vga.memory(), player);
        if (!scheme) return std::nullopt;
        schemes[player] = *scheme;
    }
    return schemes;
}

Sight Eyes::See(const pc::Vga& vga, const uint8_t* background) const {
    Sight sight;
    // Outside graphics mode the Sight goes back with its defaults: no duel, nothing seen.
    if (!vga.graphics()) return sight;
    const uint8_t* memory = vga.memory();
    sight.duel = ShowsDuel(memory);
    if (!sight.duel) {
        for (int player = 0; player < kPlayers; player++) sight.scheme[player] = ReadScheme(memory, player);
        return sight;
    }
    ReadPanel(vga, sight);
    FindChoppers(memory, background, sight);
    return sight;
}

}  // namespace bot
