#include "duel/terrain.h"

#include "duel/state.h"
#include "screen/pixels.h"
#include "screen/vga_services.h"

namespace {

constexpr uint8_t kEmpty = 0;
constexpr uint8_t kBounceFrom = 32;  // slower than this towards a side, the chopper just stops
constexpr uint8_t kCrashAbove = 96;  // faster than this: it crashes, and bounces as well

bool RowSolid(int y, int left, int length) {
    const uint8_t* screen = Screen();
    for (int i = 0; i < length; i++) {
        if (ReadPixelOf(screen, left + i, y) != kEmpty) return true;
    }
    return false;
}

bool ColumnSolid(int x, int top, int length) {
    const uint8_t* screen = Screen();
    for (int i = 0; i < length; i++) {
        if (ReadPixelOf(screen, x, top + i) != kEmpty) return true;
    }
    return false;
}

struct SideContact {
    Side side;
    bool horizontal;
    uint8_t towards;   // the direction code that moves the chopper into this side
    uint8_t bounceTo;  // the direction code after a bounce
};

constexpr SideContact kContacts[] = {
    {Side::Left, true, kTowardsSmaller, kTowardsLarger},
    {Side::Right, true, kTowardsLarger, kTowardsSmaller},
    {Side::Top, false, kTowardsSmaller, kTowardsLarger},
    {Side::Bottom, false, kTowardsLarger, kTowardsSmaller},
};

}  // namespace

bool ProbeTerrain(uint8_t player, Side side) {
    if (player >= kPlayers) return false;
    int column = PixelOf(Duel.Choppers[player].X);
    int row = PixelOf(Duel.Choppers[player].Y);
    switch (side) {
        case Side::Top:
            return RowSolid(row - 1, column, kChopperWidth);
        case Side::Right:
            return ColumnSolid(column + kChopperWidth, row, kChopperHeight);
        case Side::Bottom:
            return RowSolid(row + kChopperHeight, column, kChopperWidth);
        case Side::Left:
            return ColumnSolid(column - 1, row, kChopperHeight);
        default:
            return false;
    }
}

// Each side reads the direction the side before it left.
void ApplyContactRule(uint8_t player) {
    Chopper& chopper = Duel.Choppers[player];
    for (const SideContact& contact : kContacts) {
        uint8_t& speed = contact.horizontal ? chopper.HorizontalSpeed : chopper.VerticalSpeed;
        uint8_t& direction = contact.horizontal ? chopper.HorizontalDirection : chopper.VerticalDirection;
        // The direction first: probing the side is the dearer of the two tests.
        if (direction != contact.towards || !ProbeTerrain(player, contact.side)) continue;
        if (speed > kCrashAbove) Duel.DestroyedFlags |= DestroyedBit(player);
        if (speed >= kBounceFrom) {
            direction = contact.bounceTo;
            speed >>= 1;
        } else {
            speed = 0;
        }
    }
}

void ApplyGroundFriction(uint8_t player) {
    Chopper& chopper = Duel.Choppers[player];
    if (ProbeTerrain(player, Side::Bottom) && chopper.HorizontalSpeed > 0) chopper.HorizontalSpeed--;
}
