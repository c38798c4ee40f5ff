#pragma once
// One duel, frame by frame, until a player has ten kills or Escape is pressed.
#include <cstdint>

void RunDuel();
// One pass of the loop: one retrace of the display.
void RunDuelFrame();
// The choppers erased where last drawn and drawn where they are, player 2 over player 1.
void DrawChoppers();
// The landing pads' light one step along its cyan-red-cyan ramp.
void CyclePadLight();
