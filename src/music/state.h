#pragma once
// The music subsystem's state: the sound device table, the setup dialog's
// answer and the module player's bookkeeping.
#include "music/module_player.h"
#include "music/sound_setup.h"

struct MusicState {
    SoundDevice SoundDeviceTable[kSoundDevices];  // the dialog's rows, filled at start
    SoundSetupState SoundSetup;
    ModulePlayerState ModulePlayer;
};
extern MusicState Music;
