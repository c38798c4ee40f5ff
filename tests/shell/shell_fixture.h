#pragma once
// The shell on a machine that plays timed keys: the game's data loaded, mode
// 13h, the game's keyboard handler in place, no sound, the start-up settings.
#include <string_view>

#include "data/files.h"
#include "duel/state.h"
#include "input/keys.h"
#include "music/sound_setup.h"
#include "music/state.h"
#include "screen/recording_machine.h"
#include "screen/vga_services.h"
#include "shell/program.h"

namespace test {

constexpr uint8_t kNoSoundDevice = 255;

class ShellTest : public RecordingMachineTest {
protected:
    void Start(std::string_view script, bool keepScreens = true) {
        Boot(script, keepScreens);
        LoadDataFiles(WorkingPalette);
        SavePalette();
        SetVideoMode(0x13);
        ClearKeyStates();
        InstallKeyboardHandler();
        Music.SoundSetup.DeviceCode = kNoSoundDevice;
        Duel.Choppers[0].Scheme = ControlScheme::Keyboard1;
        Duel.Choppers[1].Scheme = ControlScheme::Keyboard2;
        Shell.BattlefieldNumber = 0;
    }

    // Passes of the main menu loop until one ends it (true) or `frame` is reached.
    bool RunMenuUntil(uint64_t frame) {
        while (machine().frame() < frame) {
            if (MainMenuPass()) return true;
        }
        return false;
    }
};

}  // namespace test
