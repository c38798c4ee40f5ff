#pragma once
// Blocks 16 pixels wide: sprites, tiles, fills, the wipe and the battlefield.
#include <cstdint>

constexpr int kBlockWidth = 16;
constexpr int kTileRows = 16;
constexpr int kChopperRows = 11;  // choppers and explosions use the top 11 rows of their images
constexpr int kWipeSteps = 80;
constexpr int kBattlefieldTop = 8;  // the panel holds rows 0..7

void DrawSprite(uint16_t x, uint16_t y, uint16_t image, uint16_t rows);
void FillBlock(uint16_t x, uint16_t y, uint16_t colour, uint16_t rows);
void WipeScreen(uint8_t colour);
// Battlefield `number` (0..49) of the set, with the panel over rows 0..7.
void DrawBattlefield(uint8_t number);
