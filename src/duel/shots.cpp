#include "duel/shots.h"

#include "duel/state.h"
#include "screen/pixels.h"

namespace {

constexpr uint8_t kCooldownAfterShot = 3;
constexpr uint16_t kShotSpeed = 128;
constexpr int kShotColumnFacingLeft = -2;  // from the chopper's column; facing right adds 19
constexpr int kShotColumnPerFacing = 19;
constexpr uint16_t kShotBelowTop = 896;  // seven rows below the chopper's top edge
constexpr int kLastColumn = 319;
// The hit box: exclusive limits of a shot's position relative to the chopper's.
constexpr uint16_t kHitBoxBefore = 128;
constexpr uint16_t kHitBoxRight = 2048;
constexpr uint16_t kHitBoxBelow = 1408;

bool InsideHitBox(const Shot& shot, const Chopper& chopper) {
    return shot.X > static_cast<uint16_t>(chopper.X - kHitBoxBefore) &&
           shot.X < static_cast<uint16_t>(chopper.X + kHitBoxRight) &&
           shot.Y > static_cast<uint16_t>(chopper.Y - kHitBoxBefore) &&
           shot.Y < static_cast<uint16_t>(chopper.Y + kHitBoxBelow);
}

// Only a pixel still in the shot colour is erased: whatever covered it stays.
void EraseTrail(const ShotTrail& trail) {
    int x = PixelOf(trail.X), y = PixelOf(trail.Y);
    if (ReadPixel(x, y) == kShotColour) WritePixel(x, y, 0);
}

// A shot past the last column, or over anything but empty sky, ends undrawn.
void DrawOrEndShot(Shot& shot) {
    int x = PixelOf(shot.X), y = PixelOf(shot.Y);
    if (x > kLastColumn || ReadPixel(x, y) != 0) {
        shot.Active = 0;
    } else {
        WritePixel(x, y, kShotColour);
    }
}

}  // namespace

void FireShot(uint8_t player) {
    if (player >= kPlayers) return;
    Chopper& chopper = Duel.Choppers[player];
    Shot* free = nullptr;
    for (Shot& shot : Duel.Shots[player]) {
        if (shot.Active == 0) {
            free = &shot;
            break;
        }
    }
    if (!free) return;
    int column = PixelOf(chopper.X) + kShotColumnFacingLeft + kShotColumnPerFacing * FacingNumber(chopper.Facing);
    free->X = static_cast<uint16_t>(static_cast<uint16_t>(column) << kSubPixelShift);
    free->Y = static_cast<uint16_t>(chopper.Y + kShotBelowTop);
    free->HorizontalSpeed = kShotSpeed;
    free->HorizontalDirection = FacingHeading(chopper.Facing);
    free->VerticalSpeed = chopper.VerticalSpeed;
    free->VerticalDirection = ShotHeadingOf(chopper.VerticalDirection);
    free->Active = 1;
    chopper.FireCooldown = kCooldownAfterShot;
}

// Slot by slot, player 1's before player 2's.
void MoveShots() {
    for (int slot = 0; slot < kShotSlots; slot++) {
        for (int player = 0; player < kPlayers; player++) {
            Shot& shot = Duel.Shots[player][slot];
            if (shot.Active == 0) continue;
            shot.X = MovedPosition(shot.X, shot.HorizontalSpeed, shot.HorizontalDirection);
            shot.Y = MovedPosition(shot.Y, shot.VerticalSpeed, shot.VerticalDirection);
        }
    }
}

void RunShotStep() {
    for (uint8_t slot = 0; slot < kShotSlots; slot++) {
        for (uint8_t player = 0; player < kPlayers; player++) {
            Shot& shot = Duel.Shots[player][slot];
            if (shot.Active == 0) continue;
            ShotTrail& trail = Duel.ShotTrails[player][slot];
            EraseTrail(trail);
            DrawOrEndShot(shot);
            trail = {shot.X, shot.Y};
            CheckShotHit(player, slot);
        }
    }
}

// Whose shot it is does not matter, and one shot may be inside both boxes.
void CheckShotHit(uint8_t player, uint8_t slot) {
    if (player >= kPlayers || slot >= kShotSlots) return;
    Shot& shot = Duel.Shots[player][slot];
    for (uint8_t target = 0; target < kPlayers; target++) {
        if (!InsideHitBox(shot, Duel.Choppers[target])) continue;
        Duel.DestroyedFlags |= DestroyedBit(target);
        shot.Active = 0;
        WritePixel(PixelOf(shot.X), PixelOf(shot.Y), 0);
    }
}
