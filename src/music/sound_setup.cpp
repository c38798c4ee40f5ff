#include "music/sound_setup.h"

#include <string>

#include "music/module_player.h"
#include "music/state.h"
#include "pc/bios.h"
#include "pc/dos.h"

namespace {

constexpr uint16_t kFirstRate = 6000;
constexpr uint16_t kRateStep = 2000;

void WriteLine(const std::string& text) { pc::dos::WriteConsole(text + "\r\n"); }

// Keys until one whose upper-cased character lies from 'A' to `last`; returns its offset from 'A'.
int ReadChoice(char last) {
    for (;;) {
        uint8_t c = pc::bios::ReadCharacter();
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c >= 'A' && c <= static_cast<uint8_t>(last)) return c - 'A';
    }
}

std::string Choice(int i, const std::string& text) {
    return std::string(" [") + static_cast<char>('A' + i) + "]  " + text;
}

}  // namespace

void RunSoundSetup() {
    WriteLine("Select output device:");
    WriteLine("");
    for (int i = 0; i < kSoundDevices; i++) WriteLine(Choice(i, Music.SoundDeviceTable[i].Name));
    Music.SoundSetup.DeviceCode = Music.SoundDeviceTable[ReadChoice('A' + kSoundDevices - 1)].DeviceCode;
    if (Music.SoundSetup.DeviceCode == kNoSound) return;
    WriteLine("");
    WriteLine("Select playing frequency (in Hz)");
    WriteLine("");
    for (int i = 0; i < kPlaybackRates; i++) WriteLine(Choice(i, std::to_string(kFirstRate + kRateStep * i)));
    Music.SoundSetup.PlaybackRate =
        static_cast<uint16_t>(kFirstRate + kRateStep * ReadChoice('A' + kPlaybackRates - 1));
}

bool SoundDeviceChosen() { return Music.SoundSetup.DeviceCode != kNoSound; }
