#pragma once
// The window host: the VGA's picture scaled to the window at 4:3, keys and the
// game controllers as the PC's, the music on the audio device, and the
// machine's clock held to the wall clock. It wires its pieces together: the
// presenter, the input, the audio output, the run clock and the title.
#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/pad_scheme.h"
#include "host/common/script.h"
#include "host/common/session_host.h"
#include "host/common/wav_writer.h"
#include "host/common/window_keys.h"
#include "host/sdl/audio_output.h"
#include "host/sdl/frame_stats.h"
#include "host/sdl/host_keys.h"
#include "host/sdl/presenter.h"
#include "host/sdl/run_clock.h"
#include "host/sdl/script_pads.h"
#include "host/sdl/window_input.h"
#include "host/sdl/window_overlay.h"
#include "host/sdl/window_title.h"
#include "pc/host.h"
#include "pc/vga.h"

namespace host {

constexpr int kIconSide = 64;

struct SdlOptions {
    int scale = 3;
    bool fullscreen = false;
    RendererChoice renderer = RendererChoice::Auto;
    WavWriter* wav = nullptr;  // gets the samples the audio device is fed
    // Window keys that press another key of the game's keyboard instead of their own.
    std::vector<WindowBinding> bindings;
    KeyboardSchemes schemes{};  // the game's, which a controller presses
    PadSettings pads;           // pad.1, pad.2
    // Each player's scheme off the menu's picture; none: the first controller presses keyboard 1's keys.
    MenuSchemesReader menuSchemes;
    std::vector<ScriptEvent> padChanges;  // the script's `pad` lines, played on virtual controllers
    bool integerScaling = false;
    int volume = 100;  // percent
    bool pauseOnFocusLoss = false;
    std::vector<uint8_t> icon;  // kIconSide x kIconSide RGBA; empty: none
    // Where the volume and full screen are remembered at exit; none: not remembered.
    std::optional<std::filesystem::path> settingsFile;
    std::optional<std::filesystem::path> stats;  // --stats: written at exit
    std::string botsNote;                        // which players bots fly, for the title; empty: none
};

class SdlHost : public SessionHost, public WaitingHost {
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
    void ShowConnecting(const ConnectingScreen& screen) override;

    // Online in a room, once connected: "direct" or "relayed", for the title.
    void NotePath(const std::string& path);
    // Hosting a room, once connected: how many watch, as the server last said.
    void NoteWatchers(std::function<int()> watchers) { watchers_ = std::move(watchers); }
    // The window was closed (or, while it connected, Escape pressed).
    bool closeRequested() const { return closeRequested_; }

private:
    void OpenWindow();
    void HandleConnectingKey(const SDL_KeyboardEvent& key);
    void ShowTitleNotes();
    // What the window shows of `vga`: a black picture until the machine's first video mode set.
    const pc::Vga& Shown(const pc::Vga& vga);
    const pc::Vga& Blank();
    bool PumpEvents();  // true when it handled an event
    void HandleEvent(const SDL_Event& event);
    void HandleHostKey(HostAction action, bool down);
    void ShowClock();
    void StayPaused(const pc::Vga& vga);
    void ShowPlaybackTime(uint64_t frame);
    void ShowWatching(uint64_t frame);
    void FollowLiveEdge();
    void StepVolume(int step);
    bool Fullscreen() const;
    void UpdatePointer();
    void WriteStats();
    void SetIcon();
    void Present(const pc::Vga& vga);
    void TakeScreenshot(const pc::Vga& vga);
    [[noreturn]] void DisplayLost();

    SdlOptions options_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    WindowInput input_;
    ScriptPads scriptPads_;
    AudioOutput audio_;
    RunClock clock_;
    WindowOverlay overlay_;  // reads clock_
    WindowTitle title_;
    FrameStats stats_;
    bool closeRequested_ = false;
    bool screenshotWanted_ = false;
    bool shownPaused_ = false;        // what the title and picture last showed of the clock
    bool shownFastForward_ = false;   // what the presenter was last told
    ConnectingScreen connecting_;     // online, before the first frame: what the window waits for
    bool machineShown_ = false;       // the machine has set its first video mode
    std::unique_ptr<pc::Vga> blank_;  // shown until then
    std::string pathNote_;            // online in a room: "direct" or "relayed"
    std::function<int()> watchers_;   // hosting a room: how many watch, as the server says; none: not asked
    std::chrono::steady_clock::time_point pointerMoved_;
    bool pointerShown_ = true;
    std::optional<uint64_t> lastFrame_;  // the last retrace start: a frame not after it is a step's landing
    const pc::Vga* standing_ = nullptr;  // within a retrace start: the picture that stands while online play waits
};

}  // namespace host
