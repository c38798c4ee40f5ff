#include "duel/state.h"

Chopper Choppers[kPlayers];
Shot Shots[kPlayers][kShotSlots];
ShotTrail ShotTrails[kPlayers][kShotSlots];
uint8_t DestroyedFlags;
uint8_t PadLightPhase;

void ResetDuel() {}
void RespawnChopper(uint8_t) {}
void RefillFuelGauge(uint8_t) {}
void AdvanceRotor(uint8_t) {}
