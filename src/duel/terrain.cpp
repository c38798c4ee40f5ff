#include "duel/terrain.h"

#include "duel/state.h"
#include "screen/pixels.h"
#include "screen/vga_services.h"

namespace {

constexpr uint8_t kEmpty = 0;
constexpr uint8_t kBounceFrom = 32;  // slower than this towards a side, the chopper just stops
constexpr uint8_t kCrashAbove = 96;  // faster than this: it crashes, and bounces as well
// The probes OR a side's pixels together, and skip reading past the screen's edge.
static_assert(kEmpty == 0 && kOffScreenPixel != kEmpty);

// Off the screen reads as solid, so a probe that leaves it is solid without a look.
bool RowSolid(int y, int left) {
    if (y < 0 || y >= pc::kScreenHeight || left < 0 || left + kChopperWidth > pc::kScreenWidth) return true;
    const uint8_t* row = Screen() + y * pc::kScreenWidth + left;
    uint8_t any = kEmpty;
    for (int i = 0; i < kChopperWidth; i++) any |= row[i];
    return any != kEmpty;
}

bool ColumnSolid(int x, int top) {
    if (x < 0 || x >= pc::kScreenWidth || top < 0 || top + kChopperHeight > pc::kScreenHeight) return true;
    const uint8_t* column = Screen() + top * pc::kScreenWidth + x;
    uint8_t any = kEmpty;
    for (int i = 0; i < kChopperHeight; i++) any |= column[i * pc::kScreenWidth];
    return any != kEmpty;
}

struct SideContact {
    Side side;
    bool horizontal;
    Heading towards;   // the heading that moves the chopper into this side
    Heading bounceTo;  // the heading after a bounce
};

constexpr SideContact kContacts[] = {
    {Side::Left, true, Heading::TowardsSmaller, Heading::TowardsLarger},
    {Side::Right, true, Heading::TowardsLarger, Heading::TowardsSmaller},
    {Side::Top, false, Heading::TowardsSmaller, Heading::TowardsLarger},
    {Side::Bottom, false, Heading::TowardsLarger, Heading::TowardsSmaller},
};

}  // namespace

bool ProbeTerrain(uint8_t player, Side side) {
    if (player >= kPlayers) return false;
    int column = PixelOf(Duel.Choppers[player].X);
    int row = PixelOf(Duel.Choppers[player].Y);
    switch (side) {
        case Side::Top:
            return RowSolid(row - 1, column);
        case Side::Right:
            return ColumnSolid(column + kChopperWidth, row);
        case Side::Bottom:
            return RowSolid(row + kChopperHeight, column);
        case Side::Left:
            return ColumnSolid(column - 1, row);
        default:
            return false;
    }
}

// Each side reads the direction the side before it left.
void ApplyContactRule(uint8_t player) {
    Chopper& chopper = Duel.Choppers[player];
    for (const SideContact& contact : kContacts) {
        uint8_t& speed = contact.horizontal ? chopper.HorizontalSpeed : chopper.VerticalSpeed;
        Heading& direction = contact.horizontal ? chopper.HorizontalDirection : chopper.VerticalDirection;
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
