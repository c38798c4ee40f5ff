/*
 * Plays an explosion by drawing its images over the chopper's box, paced by display retraces; the
 * call returns only when the box has been cleared.
 */
#include "duel/explosions.h"

#include "duel/state.h"
#include "screen/draw.h"
#include "screen/vga_services.h"

namespace {

constexpr uint16_t kFirstExplosionImage = 40;
// Images 40 to 51, the last being the final one of the sheet's 52.
constexpr int kExplosionImages = 12;
constexpr int kRetracesPerImage = 4;

void WaitRetraces(int count) {
    for (int i = 0; i < count; i++) WaitRetrace();
}

}  // namespace

// Twelve images four retraces apart, then the box is cleared: 52 retraces in all.
void ExplodeChopper(uint8_t player) {
    // An invalid player draws nothing, yet the call still takes its full time.
    bool valid = player < kPlayers;
    for (int image = 0; image < kExplosionImages; image++) {
        WaitRetraces(kRetracesPerImage);
        if (valid) {
            const Chopper& chopper = Duel.Choppers[player];
            DrawSprite(PixelOf(chopper.X), PixelOf(chopper.Y), kFirstExplosionImage + image, kChopperRows);
        }
    }
    WaitRetraces(kRetracesPerImage);
    if (valid) FillBlock(PixelOf(Duel.Choppers[player].X), PixelOf(Duel.Choppers[player].Y), 0, kChopperRows);
}
