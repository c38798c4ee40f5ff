#include "host/sdl/sdl_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/common/output_file.h"
#include "host/common/replay_feed.h"
#include "host/common/stop_signals.h"
#include "host/sdl/display_watch.h"
#include "host/sdl/keymap.h"
#include "host/sdl/no_display.h"
#include "host/sdl/numbered_screenshot.h"
#include "host/sdl/remembered_settings.h"
#include "host/sdl/window_side.h"
#include "pc/exit.h"
#include "pc/vga.h"

namespace host {

namespace {

using pc::kExitNoDisplay;
constexpr int kVolumeStep = 10;                              // percent a volume key moves
constexpr auto kPausedWake = std::chrono::milliseconds(50);  // how soon a paused window answers a key
constexpr auto kPointerIdle = std::chrono::seconds(2);
constexpr auto kSeatsShown = std::chrono::seconds(5);  // long enough to read two controllers' places
constexpr uint64_t kWatchingLookEvery = 70;            // frames between looks at the watchers' count

[[noreturn]] void NoDisplay(const std::string& why) {
    SayNoWindow(why);
    throw pc::ProgramExit{kExitNoDisplay};
}

}  // namespace

SdlHost::SdlHost(Session& session, SdlOptions options)
    : SessionHost(session),
      options_(std::move(options)),
      input_(session, options_.bindings, options_.schemes, options_.pads),
      scriptPads_(std::move(options_.padChanges)),
      audio_(options_.wav, side::AudioDeviceFrames(), options_.volume),
      clock_(options_.pauseOnFocusLoss),
      overlay_(clock_) {
    session_.SetWaitingHost(this);
}

SdlHost::~SdlHost() {
    if (options_.settingsFile && window_) {
        RememberWindowSettings(*options_.settingsFile, {options_.volume, options_.fullscreen},
                               {audio_.volume(), Fullscreen()});
    }
    audio_.Shut();
    WriteStats();
    input_.Close();
    scriptPads_.Close();
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void SdlHost::OpenDisplay() {
    if (!window_) OpenWindow();
    machineShown_ = true;
}

// At the machine's first video mode set, or before it for online play's connecting step.
void SdlHost::OpenWindow() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) NoDisplay(SDL_GetError());
    if (std::optional<std::string> why = WhyNoOneSeesTheWindow()) NoDisplay(*why);
    window_ = side::OpenWindow(options_.scale, options_.fullscreen);
    if (!window_) NoDisplay(SDL_GetError());
    std::string why;
    presenter_ = OpenPresenter(window_, options_.renderer, why);
    if (!presenter_) NoDisplay(why);
    presenter_->SetWholeMultiples(options_.integerScaling);
    overlay_.Attach(presenter_.get());
    stats_.SetPresenter(presenter_->name());
    side::ShowWindow(window_);
    ShowTitleNotes();
    title_.Attach(window_);
    SetIcon();
    pointerMoved_ = std::chrono::steady_clock::now();
    WatchForLostDisplay([this] { DisplayLost(); });
    input_.Open();
}

void SdlHost::ShowTitleNotes() {
    std::string notes = pathNote_;
    if (!options_.botsNote.empty()) notes += (notes.empty() ? "" : " - ") + options_.botsNote;
    if (int watching = overlay_.watching(); watching > 0) {
        notes += (notes.empty() ? "" : " - ") + std::to_string(watching) + " watching";
    }
    title_.SetBots(notes);
}

void SdlHost::NotePath(const std::string& path) {
    pathNote_ = path;
    ShowTitleNotes();
}

const pc::Vga& SdlHost::Shown(const pc::Vga& vga) { return machineShown_ ? vga : Blank(); }

const pc::Vga& SdlHost::Blank() {
    if (!blank_) {
        blank_ = std::make_unique<pc::Vga>();
        blank_->SetMode(pc::kModeGraphics13h);
    }
    return *blank_;
}

void SdlHost::SetIcon() {
    if (options_.icon.size() != static_cast<size_t>(kIconSide) * kIconSide * 4) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(options_.icon.data(), kIconSide, kIconSide, 32,
                                                           kIconSide * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

// The run has ended: a file that cannot be written makes the exit code say so, as the WAV's does.
void SdlHost::WriteStats() {
    if (!options_.stats) return;
    std::string text = stats_.Text(audio_.counts());
    std::string why;
    if (!WriteWholeFile(*options_.stats, text.data(), text.size(), OutputFile::Replace::RegularFile, why)) {
        session_.WriteFailed("at exit, " + why);
    }
}

// The outputs are completed here and the process ends at once, as a closed window would end it.
void SdlHost::DisplayLost() {
    std::fprintf(stderr, "airbrawl: the display went away; the game ends\n");
    audio_.Stop();
    std::fflush(stdout);
    _exit(session_.EndNow(kExitNoDisplay));
}

void SdlHost::WaitForInstant(uint64_t nanoseconds) {
    auto wait = clock_.WaitBefore(std::chrono::nanoseconds(nanoseconds), std::chrono::steady_clock::now());
    if (wait) side::Sleep(*wait);
}

void SdlHost::RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    if (lastFrame_ && frame != *lastFrame_ + 1) clock_.Stepped();
    lastFrame_ = frame;
    audio_.WritePending();
    if (window_) scriptPads_.Play(frame);  // SDL is up once the window is
    PumpEvents();
    if (clock_.paused()) StayPaused(vga);
    if (options_.menuSchemes) input_.SetMenuSchemes(options_.menuSchemes(vga));
    if (std::string note = input_.TakeSeatsNote(); !note.empty()) title_.Note(note, kSeatsShown);
    title_.Tick();
    UpdatePointer();
    stats_.RetraceStart(frame, window_ && machineShown_);
    FollowLiveEdge();
    ShowPlaybackTime(frame);
    ShowWatching(frame);
    if (window_) Present(Shown(vga));
    if (screenshotWanted_) TakeScreenshot(vga);
    input_.SetTextScreen(!vga.graphics());  // the keys until the next retrace start answer this picture
    standing_ = &vga;
    session_.RetraceStart(frame, vga, input);
    standing_ = nullptr;
}

void SdlHost::WriteConsole(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool SdlHost::OpenSound(const pc::SoundFormat& format, pc::SoundSource* source) { return audio_.Open(format, source); }
void SdlHost::CloseSound() { audio_.Close(); }
void SdlHost::LockSound() { audio_.Lock(); }
void SdlHost::UnlockSound() { audio_.Unlock(); }

bool SdlHost::KeepAlive() {
    PumpEvents();
    if (window_ && !machineShown_) {
        Present(Blank());
    } else if (window_ && standing_) {
        Present(*standing_);  // a frame waiting on the other side: its notice goes over it meanwhile
    }
    return !closeRequested_;
}

void SdlHost::ShowLinkStatus(const std::string& status) { title_.SetBase(status); }

void SdlHost::ShowNotice(const std::string& notice) { overlay_.SetNotice(notice); }

// The window opens for it, and the title says what it waits for too, for a task bar.
void SdlHost::ShowConnecting(const ConnectingScreen& screen) {
    if (!window_) OpenWindow();
    connecting_ = screen;
    if (screen.doing.empty()) {
        title_.SetBase("Airbrawl");
    } else {
        title_.SetBase("Airbrawl - " + screen.doing +
                       (screen.code.empty() ? " - " + screen.where : " - room " + screen.code));
    }
    overlay_.ShowConnecting(screen);
    Present(Blank());
}

// Hosting a room: the watchers' count, as the server last said it, in the title and at the picture's foot.
void SdlHost::ShowWatching(uint64_t frame) {
    if (!watchers_ || frame % kWatchingLookEvery) return;
    int watching = watchers_();
    if (watching == overlay_.watching()) return;
    overlay_.SetWatching(watching);
    ShowTitleNotes();
}

// Watching a duel: far behind its live edge (come late), the frames pass as in fast forward until it
// is near; there they keep the machine's pace, as the players' did.
void SdlHost::FollowLiveEdge() {
    std::optional<uint64_t> ahead = session_.playbackAhead();
    if (!ahead) return;
    clock_.SetCatchingUp(*ahead > kLiveEdgeFrames);
    if (presenter_) ShowClock();
}

// Online, the machine stood still for the other side: its clock resumes from now.
void SdlHost::Waited(std::chrono::nanoseconds pause) { clock_.Waited(pause); }

// One pump a call: each SDL_PollEvent pumps again, and a pump asks the X server and the
// joystick hotplug monitor, so a loop of polls cost a round of system calls an event.
bool SdlHost::PumpEvents() {
    if (!window_) return false;
    SDL_PumpEvents();
    SDL_Event event;
    bool any = false;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        HandleEvent(event);
        any = true;
    }
    return any;
}

void SdlHost::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            session_.LiveClose();
            closeRequested_ = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!machineShown_) {
                HandleConnectingKey(event.key);
                break;
            }
            HandleHostKey(input_.Key(event.key), event.type == SDL_KEYDOWN);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                input_.ReleaseHeldKeys();
                clock_.LoseFocus();
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                clock_.GainFocus();
            }
            ShowClock();
            presenter_->RedrawAll();
            break;
        case SDL_MOUSEMOTION:
            pointerMoved_ = std::chrono::steady_clock::now();
            break;
        default:
            input_.ControllerEvent(event);
            break;
    }
}

// Before the game's first picture its keys are nobody's: Escape ends the connecting step's wait,
// and full screen comes and goes.
void SdlHost::HandleConnectingKey(const SDL_KeyboardEvent& key) {
    bool down = key.type == SDL_KEYDOWN;
    if (down && key.keysym.scancode == SDL_SCANCODE_ESCAPE && !connecting_.doing.empty()) closeRequested_ = true;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    HostAction action = HostActionOf(WindowKeyOf(key.keysym.scancode), alt, false, false);
    if (action == HostAction::Fullscreen && !key.repeat) HandleHostKey(action, down);
}

void SdlHost::HandleHostKey(HostAction action, bool down) {
    switch (action) {
        case HostAction::Pause:
            if (down) clock_.TogglePause();
            break;
        case HostAction::FastForward:
            clock_.SetFastForward(down);
            break;
        case HostAction::VolumeDown:
        case HostAction::VolumeUp:
            if (down) StepVolume(action == HostAction::VolumeUp ? kVolumeStep : -kVolumeStep);
            break;
        case HostAction::Fullscreen:
            if (!down) break;
            side::ToggleFullscreen(window_);
            presenter_->RedrawAll();
            break;
        case HostAction::Screenshot:
            if (down) screenshotWanted_ = true;
            break;
        case HostAction::StepBack:
        case HostAction::StepForward:
            if (down) session_.AskStep(action == HostAction::StepForward ? 1 : -1);
            break;
        case HostAction::None:
            break;
    }
    ShowClock();
}

// The music, the title, the picture and the presenter as the clock now stands.
void SdlHost::ShowClock() {
    audio_.Hold(clock_.musicHeld());
    if (clock_.fastForward() != shownFastForward_) {
        shownFastForward_ = clock_.fastForward();
        presenter_->SetFastForward(shownFastForward_);
    }
    if (clock_.paused() != shownPaused_) {
        shownPaused_ = clock_.paused();
        title_.SetPaused(shownPaused_);
        overlay_.ShowPause();
    }
}

void SdlHost::ShowPlaybackTime(uint64_t frame) {
    std::optional<uint64_t> length = session_.playbackLength();
    if (length) overlay_.ShowPlaybackTime(frame, *length, session_.playbackAhead().has_value());
}

// No frame passes while paused: the machine waits here, at a retrace start, with
// the picture shown darkened and the window answering, until the key comes again.
void SdlHost::StayPaused(const pc::Vga& vga) {
    auto start = std::chrono::steady_clock::now();
    // The audio thread waits at the device's lock: a paused game does not even feed it silence.
    audio_.Lock();
    // A stop signal ends it at the next retrace start; a step is taken there, and the pause goes on after it.
    while (clock_.paused() && !closeRequested_ && !StopSignalCaught() && !session_.stepAsked()) {
        Present(Shown(vga));
        title_.Tick();
        UpdatePointer();
        // SDL's own wait polls every millisecond while a game controller may come; a nap is cheaper.
        if (!PumpEvents()) side::Sleep(kPausedWake);
    }
    audio_.Unlock();
    stats_.SkipPause(std::chrono::steady_clock::now() - start);
}

void SdlHost::StepVolume(int step) {
    audio_.SetVolume(std::clamp(audio_.volume() + step, 0, kFullVolume));
    title_.Note("Volume " + std::to_string(audio_.volume()) + "%");
}

bool SdlHost::Fullscreen() const { return side::Fullscreen(window_); }

// Hidden in full screen, and in the window once it has not moved for a while.
void SdlHost::UpdatePointer() {
    if (!window_) return;
    bool show = !Fullscreen() && std::chrono::steady_clock::now() - pointerMoved_ < kPointerIdle;
    if (show == pointerShown_) return;
    pointerShown_ = show;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// An unchanged picture is not drawn again: an idle screen costs the host nothing.
void SdlHost::Present(const pc::Vga& vga) {
    auto now = std::chrono::steady_clock::now();
    if (!clock_.PictureDue(now)) return;  // the screen cannot show more
    if (!presenter_->Show(vga)) return;
    clock_.PictureShown(now);
    stats_.Presented();
}

void SdlHost::TakeScreenshot(const pc::Vga& vga) {
    screenshotWanted_ = false;
    ScreenshotTaken taken = WriteNumberedScreenshot(vga);
    if (taken.file) side::Offer(*taken.file);
    title_.Note(taken.note);
}

}  // namespace host
