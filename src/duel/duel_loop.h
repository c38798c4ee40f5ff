#pragma once
// One duel, frame by frame, until a player has ten kills or Escape is pressed.
#include <cstdint>

#include "duel/state.h"

constexpr int kRotorImages = 6;
constexpr uint16_t kFirstChopperImage[kPlayers] = {1, 7};  // facing left, rotor image 0
constexpr uint16_t kImagesPerFacing = 13;

// The sprite sheet's image of a player's chopper.
constexpr uint16_t ChopperImageOf(uint8_t player, Facing facing, uint8_t rotorImage) {
    return static_cast<uint16_t>(kImagesPerFacing * FacingNumber(facing) + kFirstChopperImage[player] + rotorImage);
}

void RunDuel();
// One pass of the loop: one retrace of the display.
void RunDuelFrame();
// The choppers erased where last drawn and drawn where they are, player 2 over player 1.
void DrawChoppers();
// The landing pads' light one step along its cyan-red-cyan ramp.
void CyclePadLight();
