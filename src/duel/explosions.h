#pragma once
// A destroyed chopper's explosion, played where the chopper now is while the duel stands still.
#include <cstdint>

void ExplodeChopper(uint8_t player);
