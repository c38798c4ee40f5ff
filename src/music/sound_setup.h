#pragma once
// The sound setup dialog on the text screen: which device, at which rate.
#include <cstdint>

// The dialog offers this many playing frequencies, lettered from A.
constexpr int kPlaybackRates = 9;

struct SoundSetupState {
    uint8_t DeviceCode;     // 255: no sound
    uint16_t PlaybackRate;  // Hz; set only when a device was chosen
};

void RunSoundSetup();
// A device counts as chosen when its code is not 255.
bool SoundDeviceChosen();
