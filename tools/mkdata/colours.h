#pragma once
// The palette entries the game gives a fixed meaning, and the sprite images
// it gives a fixed use. The checks of every compiler read from here.

namespace mkdata {

constexpr int kPaletteSize = 256;
constexpr int kMaxComponent = 63;  // VGA DAC components are 6 bits

constexpr int kSky = 0;  // the only colour choppers and shots pass through

constexpr int kGaugeCells = 32;
constexpr int kPlayer1GaugeFirst = 32;  // fuel cell k (1..32) is entry 31+k
constexpr int kPlayer2GaugeFirst = 64;  // fuel cell k is entry 63+k, lit from 32..63

constexpr int kScoreLamps = 10;
constexpr int kPlayer1LampFirst = 96;   // lamp k (1..10) is entry 95+k
constexpr int kPlayer2LampFirst = 112;  // lamp k is entry 111+k

constexpr int kReservedFirst = 32;  // gauges, lamps and spares: never scenery
constexpr int kReservedLast = 127;
constexpr int kPadFirst = 128;  // the landing pad's deck
constexpr int kPadLast = 132;
constexpr int kPadLight = 132;  // flashes cyan to red every duel frame
constexpr int kBorder = 254;    // border and fill
constexpr int kShot = 255;      // shots and text; shot trails are erased by it

inline bool IsReserved(int colour) { return colour >= kReservedFirst && colour <= kReservedLast; }
inline bool IsPadColour(int colour) { return colour >= kPadFirst && colour <= kPadLast; }

// The sprite sheet: 52 images of 16x16.
constexpr int kImageCount = 52;
constexpr int kImageSize = 16;
constexpr int kImageBytes = kImageSize * kImageSize;
constexpr int kBoxHeight = 11;  // choppers and explosions use the top 11 rows

constexpr int kSkyTile = 0;
constexpr int kPadTile = 38;
constexpr int kPadDeckRow = 10;  // rows above it are open, the deck is 10..15

inline bool IsChopperImage(int image) { return (image >= 1 && image <= 12) || (image >= 14 && image <= 25); }
inline bool IsExplosionImage(int image) { return image >= 40 && image <= 51; }
inline bool IsTileImage(int image) { return image == 0 || image == 13 || (image >= 26 && image <= 39); }

}  // namespace mkdata
