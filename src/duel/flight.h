#pragma once
// Flight: the players' controls turned into speeds, and one frame of movement.
#include <cstdint>

// Each player's held directions, then both players' fire.
void ApplyControls();
// Contact, friction, screen bounds, movement, shots and refuelling, in that order.
void MoveChoppers();
