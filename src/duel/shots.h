#pragma once
// Shots: single pixels of colour 255 flying at one pixel a frame, ended by
// anything solid, by the screen's edges or by a chopper's hit box.
#include <cstdint>

#include "data/colour_map.h"

// Into the player's lowest free slot, two pixels clear of the chopper's facing side.
void FireShot(uint8_t player);
// Every active shot moves by its speeds; shots feel no gravity.
void MoveShots();
// Erase the trail, end or draw each shot, and test it for a hit.
void RunShotStep();
// One shot against both choppers' hit boxes.
void CheckShotHit(uint8_t player, uint8_t slot);
