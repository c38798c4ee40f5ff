#pragma once
// Fuel: the gauges in the palette, refuelling on a pad and the burn.
#include <cstdint>

// A pad colour under the chopper's middle column gains a unit and relights a cell.
void Refuel(uint8_t player);
// A unit every 256 frames; an empty tank destroys the chopper.
void BurnFuel(uint8_t player);
