#pragma once
// What a chopper touches: the pixels just outside its box, read from the
// screen as they stand, and the stop, bounce or crash they cause.
#include <cstdint>

// Sides are numbered like the control actions.
enum class Side : uint8_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

// Is any pixel touching that side of the chopper's box from outside not 0?
bool ProbeTerrain(uint8_t player, Side side);
// Left, right, top, bottom: stop, bounce or crash on a side the chopper moves towards.
void ApplyContactRule(uint8_t player);
// One unit of horizontal speed lost a frame while standing on anything.
void ApplyGroundFriction(uint8_t player);
