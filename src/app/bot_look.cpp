/*
 * Reads the sprite sheet and the font, cuts the chopper images and the scheme-name bitmaps out of
 * them, and copies the remaining colours, positions and counts from the game's constants into one
 * bot::Look. Both files are checked for length before the two Add functions index into them,
 * because those functions do no bounds checks of their own. A failed read gives nullopt, never a
 * half-filled look.
 */
#include "app/bot_look.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/colour_map.h"
#include "data/files.h"
#include "duel/duel_loop.h"
#include "host/common/keys.h"
#include "input/controls.h"
#include "screen/draw.h"
#include "shell/screens.h"

namespace {

// A file that cannot be opened yields no bytes, so a missing file and a short one end the same
// way. A longer file passes, extra bytes included.
std::optional<std::vector<uint8_t>> ReadWhole(const std::filesystem::path& path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < size) return std::nullopt;
    return bytes;
}

// Appends to each player's list: the rotor images facing left first, then those facing right. The
// look must come in with empty lists, or the images would be doubled.
void AddChoppers(const std::vector<uint8_t>& sprites, bot::Look& look) {
    for (uint8_t player = 0; player < kPlayers; player++) {
        for (Facing facing : {Facing::Left, Facing::Right}) {
            for (uint8_t rotor = 0; rotor < kRotorImages; rotor++) {
                bot::ChopperImage image;
                const uint8_t* pixels = &sprites[ChopperImageOf(player, facing, rotor) * kSpriteBytes];
                std::copy_n(pixels, image.pixels.size(), image.pixels.begin());
                image.facingRight = facing == Facing::Right;
                look.choppers[player].push_back(image);
            }
        }
    }
}

void AddSchemes(const std::vector<uint8_t>& font, bot::Look& look) {
    constexpr ControlScheme kSchemes[] = {ControlScheme::Keyboard1, ControlScheme::Keyboard2, ControlScheme::Joystick};
    for (ControlScheme scheme : kSchemes) {
        const char* name = ControlSchemeName(scheme);
        bot::NameBitmap& bitmap = look.schemeNames[SchemeNumber(scheme)];
        for (int cell = 0; cell < bot::kNameCells; cell++) {
            for (int row = 0; row < bot::kCellSide; row++) {
                // The font holds one byte per row of a character, so row 3 of 'A' (65) is byte 65
                // * kCellSide + 3. The cast keeps a character above 127 from becoming a negative
                // index where char is signed.
                bitmap[row][cell] = font[static_cast<uint8_t>(name[cell]) * bot::kCellSide + row];
            }
        }
    }
    look.schemeFieldX = kSchemeFieldX;
    for (int player = 0; player < kPlayers; player++) look.schemeFieldY[player] = kSchemeFieldY[player];
    // Just the two keyboard schemes have a key layout; the joystick scheme gives the bot its name
    // bitmap alone.
    for (int scheme = 0; scheme < 2; scheme++) {
        for (int slot = 0; slot < kSchemeKeys; slot++) {
            look.keys[scheme][slot] = host::PressedKey(kKeyboardLayouts[scheme][slot]);
        }
    }
}

}  // namespace

std::optional<bot::Look> BotLook(const std::filesystem::path& dataDirectory) {
    // A scheme's keys reach the bot in the order of its controls.
    static_assert(kSchemeKeys == bot::kControls && kActions[0] == Action::Up && kActions[1] == Action::Right &&
                  kActions[2] == Action::Down && kActions[3] == Action::Left && kActions[4] == Action::Fire);
    std::optional<std::vector<uint8_t>> sprites = ReadWhole(dataDirectory / kSpriteFileName, kSpriteSheetBytes);
    std::optional<std::vector<uint8_t>> font = ReadWhole(dataDirectory / kFontFileName, kFontBytes);
    if (!sprites || !font) return std::nullopt;
    bot::Look look;
    AddChoppers(*sprites, look);
    AddSchemes(*font, look);
    look.sky = kSkyColour;
    look.shot = kShotColour;
    look.padFirst = kFirstPadColour;
    look.padLast = kLastPadColour;
    look.padLight = kPadLightEntry;
    look.gaugeCells = kGaugeCells;
    look.lamps = kScoreLamps;
    look.litLamp = kLitLampColour;
    for (int player = 0; player < kPlayers; player++) {
        look.gaugeFirst[player] = kGaugeFirstEntry[player];
        look.lampFirst[player] = kLampFirstEntry[player];
    }
    look.panelRows = kBattlefieldTop;
    return look;
}
