#pragma once
// One duel, frame by frame, until a player has ten kills or Escape is pressed.
#include <cstdint>

void RunDuel();
void ExplodeChopper(uint8_t player);
void ResolveHits();
