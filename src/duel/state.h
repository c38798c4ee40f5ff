#pragma once
// The state of one duel: two choppers, eight shot slots a player with their
// trail, the destroyed flags and the pad light's phase.
#include <cstdint>

constexpr int kPlayers = 2;
constexpr int kShotSlots = 8;

struct Chopper {
    uint16_t X, Y;                  // top-left of the 16 x 11 box, in 1/128 pixel
    uint16_t PreviousX, PreviousY;  // where it was last drawn
    uint8_t RotorCounter;           // 0..19; the image follows it halved
    uint8_t Facing;                 // 0 left, 1 right
    uint8_t HorizontalSpeed, VerticalSpeed;          // 0..128 sub-pixels a frame
    uint8_t HorizontalDirection, VerticalDirection;  // 1 towards smaller, 2 towards larger
    uint8_t ControlScheme;          // the shell's; a reset leaves it
    uint8_t FireCooldown;           // frames of released fire before the next shot
    uint8_t Fuel;                   // 0..32, the lit gauge cells
    uint8_t FuelCountdown;          // frames to the next unit burnt
    uint8_t Score;                  // 0..10
};

struct Shot {
    uint16_t X, Y;
    uint16_t HorizontalSpeed, VerticalSpeed;
    uint16_t HorizontalDirection, VerticalDirection;
    uint16_t Active;  // any value but 0 is a shot in flight
};

struct ShotTrail {
    uint16_t X, Y;  // where the shot step last drew or tested this slot
};

extern Chopper Choppers[kPlayers];
extern Shot Shots[kPlayers][kShotSlots];
extern ShotTrail ShotTrails[kPlayers][kShotSlots];
extern uint8_t DestroyedFlags;
extern uint8_t PadLightPhase;

void ResetDuel();
void RespawnChopper(uint8_t player);
void RefillFuelGauge(uint8_t player);
void AdvanceRotor(uint8_t player);
