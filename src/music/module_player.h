#pragma once
// The module player: plays a 4-channel MOD in the background on the chosen
// sound device until it is stopped.
#include <cstdint>
#include <string_view>

#include "music/devices.h"

constexpr uint16_t kPlayModeLoop = 4;  // after the last order, play goes on at the first

constexpr uint16_t kModulePlaying = 0;
constexpr uint16_t kModuleNotRead = 1;
constexpr uint16_t kModuleAlreadyPlaying = 2;
constexpr uint16_t kModuleNoMemory = 4;

struct SoundDevice {
    uint8_t DeviceCode;
    const char* Name;
};

constexpr int kModuleChannels = 4;
constexpr uint8_t kFullVolume = 255;
// Conventional memory DOS has free for a module once DOS, the game and the player are in.
constexpr long kDosMemoryForModules = 480L * 1024;

struct ModulePlayerState {
    bool DeviceFound[kSoundDevices];          // by table row, from PrepareModulePlayer
    uint8_t ChannelVolumes[kModuleChannels];  // 0 silent .. 255 full
    uint8_t StartLevel;                       // the level a module starts at: 0 until SetModuleVolumes
    long DosMemoryFree;                       // bytes a module may take
    bool ModuleLoaded;                        // a module started and not yet stopped
};

void FillSoundDeviceTable();
void PrepareModulePlayer();
void SetModuleVolumes(uint8_t channel1, uint8_t channel2, uint8_t channel3, uint8_t channel4);
void StartModule(uint16_t& status, uint16_t deviceCode, uint16_t playbackRate, uint16_t skipVolumeSlides,
                 uint16_t playMode, std::string_view fileName);
void StopModule();
