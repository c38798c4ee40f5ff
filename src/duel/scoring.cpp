#include "duel/scoring.h"

#include "duel/explosions.h"
#include "duel/state.h"
#include "screen/vga_services.h"

namespace {

// Lamp k of player 1 is palette entry 95 + k, of player 2 entry 111 + k.
constexpr uint8_t kLampBeforeFirst[kPlayers] = {95, 111};
constexpr uint8_t kLitLampRed = 63, kLitLampGreen = 15, kLitLampBlue = 7;

// The score and its lamp only change below ten.
void CreditKill(uint8_t scorer) {
    uint8_t& score = Duel.Choppers[scorer].Score;
    if (score >= kWinningScore) return;
    score++;
    SetPaletteEntry(kLampBeforeFirst[scorer] + score, kLitLampRed, kLitLampGreen, kLitLampBlue);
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
