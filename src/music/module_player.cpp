#include "music/module_player.h"

SoundDevice SoundDeviceTable[kSoundDevices];

namespace {

const SoundDevice kDevices[kSoundDevices] = {
    {0, "PC Speaker"},
    {1, "D/A on LPT1"},
    {2, "D/A on LPT2"},
    {3, "D/A on LPT3"},
    {4, "D/A:s on LPT1 and LPT2 (stereo)"},
    {5, "D/A:s on LPT1 and LPT2 (mono)"},
    {7, "Soundblaster"},
    {10, "Stereo-on-1"},
    {11, "Disney sound source on LPT1"},
    {12, "Disney sound source on LPT2"},
    {13, "Disney sound source on LPT3"},
    {kNoSound, "No sound"},
};

}  // namespace

void FillSoundDeviceTable() {
    for (int i = 0; i < kSoundDevices; i++) SoundDeviceTable[i] = kDevices[i];
}

// Until the player's output lands, modules are accepted and play silently.
void PrepareModulePlayer() {}
void SetModuleVolumes(uint8_t, uint8_t, uint8_t, uint8_t) {}
void StartModule(uint16_t& status, uint16_t, uint16_t, uint16_t, uint16_t, std::string_view) { status = kModuleNotRead; }
void StopModule() {}
