#include "duel/scoring.h"

#include "data/colour_map.h"
#include "duel/explosions.h"
#include "duel/state.h"
#include "screen/vga_services.h"

namespace {

// The score and its lamp only change below ten.
void CreditKill(uint8_t scorer) {
    uint8_t& score = Duel.Choppers[scorer].Score;
    if (score >= kWinningScore) return;
    score++;
    SetPaletteEntry(kLampFirstEntry[scorer] + score - 1, kLitLampColour[0], kLitLampColour[1], kLitLampColour[2]);
}

}  // namespace

// Player 1's explosion and respawn come first, whatever destroyed either chopper.
void ResolveHits() {
    for (uint8_t player = 0; player < kPlayers; player++) {
        if (!(Duel.DestroyedFlags & DestroyedBit(player))) continue;
        ExplodeChopper(player);
        RespawnChopper(player);
        CreditKill(1 - player);
    }
    Duel.DestroyedFlags = 0;
}
