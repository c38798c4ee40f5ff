#include "shell/program.h"

#include <cstring>

#include "data/files.h"
#include "duel/duel_loop.h"
#include "duel/state.h"
#include "input/controls.h"
#include "input/joystick.h"
#include "input/keys.h"
#include "music/module_player.h"
#include "music/sound_setup.h"
#include "music/state.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/exit.h"
#include "pc/vga.h"
#include "screen/draw.h"
#include "screen/vga_services.h"
#include "shell/screens.h"

ShellState Shell;

namespace {

constexpr const char* kBanner = "Airbrawl 1.0 - two-player air combat - (C) 2026 Airbrawl Team";
constexpr const char* kTitleModule = "airbrawl.005";
constexpr const char* kDuelModule = "airbrawl.006";
constexpr int16_t kJoystickDeadZoneDivisor = 5;
constexpr uint8_t kMaxFullVolume = 255;
constexpr uint8_t kZoomOutSteps = 12;
constexpr uint8_t kUnusedSkipVolumeSlides = 0;

// Everything before the first wait, in a frame of its own that is gone by then: the files' names
// and the banner are strings, and a heap address left behind in a frame that waits, even a dead
// one, is one that a save state sent to another process could not place.
[[gnu::noinline]] void LoadBeforeTheDialog() {
    ClearKeyStates();
    FillSoundDeviceTable();
    CheckDataFileSizes();
    LoadDataFiles(WorkingPalette);
    SavePalette();
    SetVideoMode(pc::kModeText80);
    pc::bios::LoadRomFont8x8();
    pc::dos::WriteConsole(std::string(kBanner) + "\r\n\r\n");
}

void StartUp() {
    LoadBeforeTheDialog();
    RunSoundSetup();
    PrepareModulePlayer();
    InstallKeyboardHandler();
    CalibrateJoystick(kJoystickDeadZoneDivisor);
    SetVideoMode(pc::kModeGraphics13h);
    SetPaletteEntry(kBorderColour, 0, 0, 0);
    std::memset(Screen(), kBorderColour, pc::kScreenBytes);
    WaitRetrace();
    SetBorderColour(kBorderColour);
    LoadPaletteToDac();
    WipeScreen(0);
    ShowIntroCard();
    WipeScreen(0);
    Duel.Choppers[0].Scheme = ControlScheme::Keyboard1;
    Duel.Choppers[1].Scheme = ControlScheme::Keyboard2;
    Shell.BattlefieldNumber = 0;
    ShowMenuScreen(true);
}

void PlayDuel() {
    WipeScreen(0);
    if (SoundDeviceChosen()) StopModule();
    DrawBattlefield(Shell.BattlefieldNumber);
    StartMusic(kDuelModule);
    ResetDuel();
    RunDuel();
    WipeScreen(0);
    if (SoundDeviceChosen()) StopModule();
    ShowMenuScreen(true);
}

// The menu's order; after the joystick (or a number no scheme has) comes the first keyboard.
ControlScheme SchemeAfter(ControlScheme scheme) {
    switch (scheme) {
        case ControlScheme::Keyboard1:
            return ControlScheme::Keyboard2;
        case ControlScheme::Keyboard2:
            return ControlScheme::Joystick;
        case ControlScheme::Joystick:
            break;
    }
    return ControlScheme::Keyboard1;
}

void ChangeScheme(int player, uint8_t key) {
    WaitForKeyRelease(key);
    Duel.Choppers[player].Scheme = NextControlScheme(Duel.Choppers[player].Scheme, Duel.Choppers[1 - player].Scheme);
    DrawSchemeName(player + 1);
}

void ShutDown() {
    if (SoundDeviceChosen()) StopModule();
    for (uint8_t h = 1; h <= kZoomOutSteps; h++) {
        WaitRetrace();
        SetCellHeight(h);
    }
    WipeScreen(kBorderColour);
    SetVideoMode(pc::kModeColourText80);
    RestoreKeyboardHandler();
    pc::dos::Exit(pc::kExitDone);
}

}  // namespace

void StartMusic(const char* fileName) {
    if (!SoundDeviceChosen()) return;
    SetModuleVolumes(kMaxFullVolume, kMaxFullVolume, kMaxFullVolume, kMaxFullVolume);
    Shell.ModuleFileName = fileName;
    StartModule(Shell.ModuleStartStatus, Music.SoundSetup.DeviceCode, Music.SoundSetup.PlaybackRate,
                kUnusedSkipVolumeSlides, kPlayModeLoop, Shell.ModuleFileName);
}

void StartTitleMusic() { StartMusic(kTitleModule); }

void WaitForKeyRelease(uint8_t scanCode) {
    while (KeyHeld(scanCode)) {
    }
}

ControlScheme NextControlScheme(ControlScheme scheme, ControlScheme otherScheme) {
    scheme = SchemeAfter(scheme);
    if (scheme == otherScheme) scheme = SchemeAfter(scheme);
    return scheme;
}

// Only the first held key of the pass acts; F1 and F5 act while down, the rest on release.
bool MainMenuPass() {
    if (KeyHeld(pc::scan::kF5)) {
        ShowHelpPages();
        ShowMenuScreen(false);
    } else if (KeyHeld(pc::scan::kF1)) {
        PlayDuel();
    } else if (KeyHeld(pc::scan::kF2)) {
        ChangeScheme(0, pc::scan::kF2);
    } else if (KeyHeld(pc::scan::kF3)) {
        ChangeScheme(1, pc::scan::kF3);
    } else if (KeyHeld(pc::scan::kF4)) {
        WaitForKeyRelease(pc::scan::kF4);
        Shell.BattlefieldNumber = Shell.BattlefieldNumber >= kBattlefields - 1 ? 0 : Shell.BattlefieldNumber + 1;
        DrawBattlefieldNumber();
    }
    return KeyHeld(pc::scan::kF10);
}

void RunProgram() {
    StartUp();
    while (!MainMenuPass()) {
    }
    ShutDown();
}
