#include "duel/state.h"

#include <cstring>

#include "screen/vga_services.h"

DuelState Duel;

namespace {

constexpr uint16_t kLeftSideX = 512;     // column 4
constexpr uint16_t kRightSideX = 38400;  // column 300
constexpr uint16_t kStartY = 1536;       // row 12
constexpr int kMiddleColumn = 159;       // the other chopper at or right of it sends a respawn left
constexpr uint8_t kLastRotorCount = 19;

// The fields a chopper starts with, at reset and at every respawn.
void StartChopper(Chopper& chopper, uint16_t x, Facing facing) {
    chopper.X = x;
    chopper.Y = kStartY;
    chopper.Facing = facing;
    chopper.FireCooldown = 0;
    chopper.HorizontalSpeed = 0;
    chopper.VerticalSpeed = 0;
    chopper.HorizontalDirection = Heading::TowardsSmaller;
    chopper.VerticalDirection = Heading::TowardsSmaller;
    chopper.FuelCountdown = kFullFuelCountdown;
    chopper.Fuel = kFullTank;
}

}  // namespace

void ResetDuel() {
    StartChopper(Duel.Choppers[0], kLeftSideX, Facing::Right);
    StartChopper(Duel.Choppers[1], kRightSideX, Facing::Left);
    for (Chopper& chopper : Duel.Choppers) {
        chopper.PreviousX = chopper.X;
        chopper.PreviousY = chopper.Y;
        chopper.RotorCounter = 0;
        chopper.Score = 0;
    }
    std::memset(Duel.Shots, 0, sizeof Duel.Shots);
    std::memset(Duel.ShotTrails, 0, sizeof Duel.ShotTrails);
    Duel.DestroyedFlags = 0;
    Duel.PadLightPhase = 0;
    RestorePalette();
}

// Placed on the side away from the other chopper, so the two start apart.
void RespawnChopper(uint8_t player) {
    if (player >= kPlayers) return;
    const Chopper& other = Duel.Choppers[1 - player];
    if (PixelOf(other.X) < kMiddleColumn) {
        StartChopper(Duel.Choppers[player], kRightSideX, Facing::Left);
    } else {
        StartChopper(Duel.Choppers[player], kLeftSideX, Facing::Right);
    }
    RefillFuelGauge(player);
}

void AdvanceRotor(uint8_t player) {
    if (player >= kPlayers) return;
    uint8_t& counter = Duel.Choppers[player].RotorCounter;
    counter = counter >= kLastRotorCount ? 0 : counter + 1;
}
