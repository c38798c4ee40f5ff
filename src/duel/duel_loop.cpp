#include "duel/duel_loop.h"

#include "duel/flight.h"
#include "duel/fuel.h"
#include "duel/scoring.h"
#include "duel/shots.h"
#include "duel/state.h"
#include "input/keys.h"
#include "screen/draw.h"
#include "screen/text.h"
#include "screen/vga_services.h"

namespace {

// RotorCounter / 2 to one of six rotor images, forwards and back.
constexpr uint8_t kRotorSequence[10] = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1};
constexpr uint8_t kPadLightPhases = 62;
constexpr uint8_t kPadLightTop = 62;  // the ramp's peak: pure red
constexpr uint8_t kResultRow = 92;
constexpr uint8_t kPromptRow = 100;

// Entry n is 2n up to the peak at 31, then 124 - 2n.
constexpr uint8_t PadLightRamp(uint8_t phase) {
    return static_cast<uint8_t>(phase <= kPadLightTop / 2 ? 2 * phase : 2 * kPadLightTop - 2 * phase);
}

uint16_t ChopperImage(uint8_t player) {
    const Chopper& chopper = Duel.Choppers[player];
    return ChopperImageOf(player, chopper.Facing, kRotorSequence[chopper.RotorCounter >> 1]);
}

void RememberDrawnPositions() {
    for (Chopper& chopper : Duel.Choppers) {
        chopper.PreviousX = chopper.X;
        chopper.PreviousY = chopper.Y;
    }
}

bool DuelGoesOn() {
    return !KeyHeld(pc::scan::kEscape) && Duel.Choppers[0].Score != kWinningScore &&
           Duel.Choppers[1].Score != kWinningScore;
}

// An early Escape ends the duel with no message.
const char* ResultMessage() {
    bool first = Duel.Choppers[0].Score == kWinningScore, second = Duel.Choppers[1].Score == kWinningScore;
    if (first && second) return "DRAW GAME";
    if (first) return "PLAYER 1 WON";
    if (second) return "PLAYER 2 WON";
    return nullptr;
}

// Drawn over the last frame, glyph pixels only, until Escape is held.
void ShowResult() {
    const char* message = ResultMessage();
    if (!message) return;
    DrawText(kCentred, kResultRow, message, kTextColour, 0);
    DrawText(kCentred, kPromptRow, "PRESS ESC", kTextColour, 0);
    while (!KeyHeld(pc::scan::kEscape)) {
    }
}

}  // namespace

void DrawChoppers() {
    for (const Chopper& chopper : Duel.Choppers) {
        FillBlock(PixelOf(chopper.PreviousX), PixelOf(chopper.PreviousY), 0, kChopperRows);
    }
    for (uint8_t player = 0; player < kPlayers; player++) {
        DrawSprite(PixelOf(Duel.Choppers[player].X), PixelOf(Duel.Choppers[player].Y), ChopperImage(player),
                   kChopperRows);
    }
}

void CyclePadLight() {
    uint8_t t = PadLightRamp(Duel.PadLightPhase);
    SetPaletteEntry(kPadLightEntry, t, kPadLightTop - t, kPadLightTop - t);
    Duel.PadLightPhase = Duel.PadLightPhase < kPadLightPhases - 1 ? Duel.PadLightPhase + 1 : 0;
}

// The screen changes come right after the retrace begins; the rules use the positions just drawn.
void RunDuelFrame() {
    WaitRetraceStart();
    DrawChoppers();
    CyclePadLight();
    RememberDrawnPositions();
    RunShotStep();
    ApplyControls();
    MoveChoppers();
    WaitRetraceEnd();
    AdvanceRotor(0);
    AdvanceRotor(1);
    BurnFuel(0);
    BurnFuel(1);
    ResolveHits();
}

// Escape held already still lets one whole frame run.
void RunDuel() {
    do {
        RunDuelFrame();
    } while (DuelGoesOn());
    ShowResult();
}
