#pragma once
// The window host: the VGA's picture scaled to the window at 4:3, keys and the
// first game controller as the PC's, the music on the audio device, and the
// machine's clock held to the wall clock.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/common/session.h"
#include "host/common/wav_writer.h"
#include "host/sdl/frame_stats.h"
#include "host/sdl/host_keys.h"
#include "host/sdl/presenter.h"
#include "host/sdl/test_joystick.h"
#include "host/sdl/window_title.h"
#include "pc/host.h"

namespace host {

constexpr int kIconSide = 64;

struct SdlOptions {
    int scale = 3;
    bool fullscreen = false;
    RendererChoice renderer = RendererChoice::Auto;
    WavWriter* wav = nullptr;  // gets the samples the audio device is fed
    // Window keys that press another key of the game's keyboard instead of their own.
    std::vector<std::pair<SDL_Scancode, KeyCode>> bindings;
    bool integerScaling = false;
    int volume = 100;  // percent
    bool pauseOnFocusLoss = false;
    std::vector<uint8_t> icon;  // kIconSide x kIconSide RGBA; empty: none
    // Where the volume and full screen are remembered at exit; none: not remembered.
    std::optional<std::filesystem::path> settingsFile;
    std::optional<std::filesystem::path> stats;  // --stats: written at exit
    std::string botsNote;                        // which players bots fly, for the title; empty: none
};

class SdlHost : public pc::Host, public WaitingHost {
public:
    SdlHost(Session& session, SdlOptions options);
    ~SdlHost() override;

    void OpenDisplay() override;
    void WaitForInstant(uint64_t nanoseconds) override;
    void RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) override;
    void WriteConsole(std::string_view text) override;
    bool OpenSound(const pc::SoundFormat& format, pc::SoundSource* source) override;
    void CloseSound() override;
    void LockSound() override;
    void UnlockSound() override;

    bool KeepAlive() override;
    void ShowLinkStatus(const std::string& status) override;
    void ShowNotice(const std::string& notice) override;
    void Waited(std::chrono::nanoseconds pause) override;

private:
    bool PumpEvents();  // true when it handled an event
    void HandleEvent(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    void HandleHostKey(HostAction action, bool down);
    void SetPaused(bool paused);
    void StayPaused(const pc::Vga& vga);
    void SetFastForward(bool on);
    void StepVolume(int step);
    void UpdatePointer();
    void RememberSettings();
    void WriteStats();
    int FittingScale(int wanted);
    void SetIcon();
    std::optional<KeyCode> GameKeyOf(SDL_Scancode scancode) const;
    void ReleaseHeldKeys();
    void OpenFirstController();
    void HandleControllerChange();
    void ToggleFullscreen();
    void Present(const pc::Vga& vga);
    void WriteNumberedScreenshot(const pc::Vga& vga);
    bool NoAudioDevice();
    void WritePendingSound();
    void WatchForLostDisplay();
    [[noreturn]] void DisplayLost();
    static int OnDisplayLost(void* display);
    static void AudioCallback(void* self, Uint8* stream, int length);
    void FillAudio(Uint8* stream, int length);
    void FillAsPlayed(Uint8* stream, int length);

    Session& session_;
    SdlOptions options_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    bool screenshotWanted_ = false;
    std::map<SDL_Scancode, KeyCode> heldKeys_;  // by the window's key, as it was pressed
    bool closeRequested_ = false;

    SDL_GameController* controller_ = nullptr;
    SDL_Joystick* joystick_ = nullptr;
    pc::JoystickState stick_;
    TestJoystick testJoystick_;  // AIRBRAWL_TEST_VIRTUAL_JOYSTICK
    FrameStats stats_;

    std::optional<std::chrono::steady_clock::time_point> clockStart_;

    SDL_AudioDeviceID audioDevice_ = 0;
    SDL_AudioStream* audioStream_ = nullptr;
    pc::SoundFormat soundFormat_;
    pc::SoundSource* soundSource_ = nullptr;
    std::vector<int16_t> audioScratch_;
    uint64_t blocks_ = 0;
    uint64_t blocksWithMusic_ = 0;
    uint64_t underruns_ = 0;
    bool toldNoAudio_ = false;

    WindowTitle title_;
    bool paused_ = false;
    std::string notice_;  // online: what the window says over the picture
    bool fastForward_ = false;
    std::chrono::steady_clock::time_point lastPresent_;
#ifdef __EMSCRIPTEN__
    std::chrono::steady_clock::time_point pageTurn_;  // the page last ran in fast forward
#endif
    std::atomic<bool> musicHeld_ = false;  // paused or fast forward: the device plays silence
    std::atomic<int> volume_;              // percent, read on the audio thread
    std::chrono::steady_clock::time_point pointerMoved_;
    bool pointerShown_ = true;
    std::vector<int16_t> pendingSound_;  // for the WAV, filled on the audio thread under the device lock
};

}  // namespace host
