/*
 * Keeps each chopper's fuel count and its palette gauge in step. Refuelling and burning move both
 * by one unit, and a respawn relights the whole row after filling the tank. The gauge changes
 * through palette entries alone, with no pixel redrawn.
 */
#include "duel/fuel.h"

#include "data/colour_map.h"
#include "duel/state.h"
#include "screen/pixels.h"
#include "screen/vga_services.h"

namespace {

constexpr int kRefuelProbeColumn = 8;  // the column of the box whose pixel below is tested

// Cells count from 1, so cell 1 is the player's first entry.
uint8_t GaugeEntry(uint8_t player, int cell) { return static_cast<uint8_t>(kGaugeFirstEntry[player] + cell - 1); }

// Both players' cells take the lit colours of player 1's saved entries.
void LightGaugeCell(uint8_t player, int cell) {
    const uint8_t* lit = &SavedPalette[(kGaugeFirstEntry[0] + cell - 1) * 3];
    SetPaletteEntry(GaugeEntry(player, cell), lit[0], lit[1], lit[2]);
}

}  // namespace

void RefillFuelGauge(uint8_t player) {
    if (player >= kPlayers) return;
    for (int cell = 1; cell <= kFullTank; cell++) LightGaugeCell(player, cell);
}

void Refuel(uint8_t player) {
    Chopper& chopper = Duel.Choppers[player];
    uint8_t below = ReadPixel(PixelOf(chopper.X) + kRefuelProbeColumn, PixelOf(chopper.Y) + kChopperHeight);
    if (below < kFirstPadColour || below > kLastPadColour || chopper.Fuel >= kFullTank) return;
    chopper.Fuel++;
    LightGaugeCell(player, chopper.Fuel);
}

void BurnFuel(uint8_t player) {
    Chopper& chopper = Duel.Choppers[player];
    // From 255 the countdown takes 255 calls to reach 0, and the 256th burns.
    if (chopper.FuelCountdown > 0) {
        chopper.FuelCountdown--;
        return;
    }
    chopper.FuelCountdown = kFullFuelCountdown;
    if (chopper.Fuel == 0) {
        Duel.DestroyedFlags |= DestroyedBit(player);
        return;
    }
    // Fuel is also the last lit cell's number, so blank it before the count drops.
    SetPaletteEntry(GaugeEntry(player, chopper.Fuel), 0, 0, 0);
    chopper.Fuel--;
}
