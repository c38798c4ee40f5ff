#include "music/sound_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "music/module_player.h"
#include "music/state.h"
#include "pc/bios.h"
#include "pc/dos.h"

namespace {

constexpr uint16_t kFirstRate = 6000;
constexpr uint16_t kRateStep = 2000;

// The dialog's lines are made in fixed buffers: a string's heap block, even one already freed,
// left in the frame that waits for the key would be an address that no other process could place.
constexpr size_t kMostLineBytes = 48;

void WriteLine(std::string_view text) {
    char line[kMostLineBytes + 2];
    size_t size = std::min(text.size(), kMostLineBytes);
    std::memcpy(line, text.data(), size);
    std::memcpy(line + size, "\r\n", 2);
    pc::dos::WriteConsole(std::string_view(line, size + 2));
}

// Keys until one whose upper-cased character lies from 'A' to `last`; returns its offset from 'A'.
int ReadChoice(char last) {
    for (;;) {
        uint8_t c = pc::bios::ReadCharacter();
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c >= 'A' && c <= static_cast<uint8_t>(last)) return c - 'A';
    }
}

void WriteChoice(int i, std::string_view text) {
    char line[kMostLineBytes];
    int size = std::snprintf(line, sizeof line, " [%c]  %.*s", 'A' + i, static_cast<int>(text.size()), text.data());
    WriteLine(std::string_view(line, static_cast<size_t>(std::clamp(size, 0, static_cast<int>(sizeof line) - 1))));
}

void WriteRateChoice(int i) {
    char rate[8];
    std::snprintf(rate, sizeof rate, "%d", kFirstRate + kRateStep * i);
    WriteChoice(i, rate);
}

}  // namespace

void RunSoundSetup() {
    WriteLine("Select output device:");
    WriteLine("");
    for (int i = 0; i < kSoundDevices; i++) WriteChoice(i, Music.SoundDeviceTable[i].Name);
    Music.SoundSetup.DeviceCode = Music.SoundDeviceTable[ReadChoice('A' + kSoundDevices - 1)].DeviceCode;
    if (Music.SoundSetup.DeviceCode == kNoSound) return;
    WriteLine("");
    WriteLine("Select playing frequency (in Hz)");
    WriteLine("");
    for (int i = 0; i < kPlaybackRates; i++) WriteRateChoice(i);
    Music.SoundSetup.PlaybackRate =
        static_cast<uint16_t>(kFirstRate + kRateStep * ReadChoice('A' + kPlaybackRates - 1));
}

bool SoundDeviceChosen() { return Music.SoundSetup.DeviceCode != kNoSound; }
