#pragma once
// The state of one duel: two choppers, eight shot slots a player with their
// trail, the destroyed flags and the pad light's phase.
#include <cstdint>

#include "input/controls.h"

constexpr int kPlayers = 2;
constexpr int kShotSlots = 8;

constexpr int kSubPixelShift = 7;   // a position shifted right by 7 is its pixel
constexpr uint8_t kMaxSpeed = 128;  // one pixel a frame; no speed goes above it
constexpr int kChopperWidth = 16;   // the chopper box, in pixels
constexpr int kChopperHeight = 11;
constexpr uint8_t kFullTank = 32;            // fuel units, one gauge cell each
constexpr uint8_t kFullFuelCountdown = 255;  // frames from a burn to the next
constexpr uint8_t kWinningScore = 10;

// The way a chopper's nose points, and so the way its shots fly.
enum class Facing : uint8_t { Left = 0, Right = 1 };

// The sense of motion along one axis, as a chopper keeps it in a byte: smaller is left or
// up, larger right or down. Still, or any other code, moves nothing.
enum class Heading : uint8_t { Still = 0, TowardsSmaller = 1, TowardsLarger = 2 };
// The same codes as a shot keeps them, in a word.
enum class ShotHeading : uint16_t { Still = 0, TowardsSmaller = 1, TowardsLarger = 2 };

struct Chopper {
    uint16_t X, Y;                                   // top-left of the 16 x 11 box, in 1/128 pixel
    uint16_t PreviousX, PreviousY;                   // where it was last drawn
    uint8_t RotorCounter;                            // 0..19; the image follows it halved
    ::Facing Facing;                                 // left or right; "::" as the field shares the name
    uint8_t HorizontalSpeed, VerticalSpeed;          // 0..128 sub-pixels a frame
    Heading HorizontalDirection, VerticalDirection;  // along x and along y
    ControlScheme Scheme;                            // the shell's; a reset leaves it
    uint8_t FireCooldown;                            // frames of released fire before the next shot
    uint8_t Fuel;                                    // 0..32, the lit gauge cells
    uint8_t FuelCountdown;                           // frames to the next unit burnt
    uint8_t Score;                                   // 0..10
};

struct Shot {
    uint16_t X, Y;
    uint16_t HorizontalSpeed, VerticalSpeed;
    ShotHeading HorizontalDirection, VerticalDirection;
    uint16_t Active;  // any value but 0 is a shot in flight
};

struct ShotTrail {
    uint16_t X, Y;  // where the shot step last drew or tested this slot
};

// The whole duel: what ResetDuel sets and every rule reads.
struct DuelState {
    Chopper Choppers[kPlayers];
    Shot Shots[kPlayers][kShotSlots];
    ShotTrail ShotTrails[kPlayers][kShotSlots];
    uint8_t DestroyedFlags;  // bit 0 player 1, bit 1 player 2: destroyed this frame
    uint8_t PadLightPhase;   // 0..61 along the pad light's ramp
};
extern DuelState Duel;

void ResetDuel();
void RespawnChopper(uint8_t player);
void RefillFuelGauge(uint8_t player);
void AdvanceRotor(uint8_t player);

// The pixel column or row of a position.
inline int PixelOf(uint16_t position) { return position >> kSubPixelShift; }

// A chopper's heading as a shot takes it: the same code, widened.
constexpr ShotHeading ShotHeadingOf(Heading heading) { return static_cast<ShotHeading>(heading); }

// The facing's number, 0 left and 1 right: the one place a facing becomes an offset.
constexpr uint8_t FacingNumber(Facing facing) { return static_cast<uint8_t>(facing); }

// A shot flies the way its chopper faces: the heading's code is the facing's number plus one.
constexpr ShotHeading FacingHeading(Facing facing) { return static_cast<ShotHeading>(FacingNumber(facing) + 1); }

// A position moved one frame at `speed` in the sense of `heading`, in 16-bit arithmetic.
inline uint16_t MovedPosition(uint16_t position, uint16_t speed, ShotHeading heading) {
    if (heading == ShotHeading::TowardsSmaller) return static_cast<uint16_t>(position - speed);
    if (heading == ShotHeading::TowardsLarger) return static_cast<uint16_t>(position + speed);
    return position;
}
inline uint16_t MovedPosition(uint16_t position, uint16_t speed, Heading heading) {
    return MovedPosition(position, speed, ShotHeadingOf(heading));
}

// Bit 0 of DestroyedFlags for player 1, bit 1 for player 2.
inline uint8_t DestroyedBit(uint8_t player) { return static_cast<uint8_t>(1 << player); }
