#include "host/sdl/sdl_host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/common/capture.h"
#include "host/common/output_file.h"
#include "host/common/picture.h"
#include "host/common/settings_file.h"
#include "host/common/stop_signals.h"
#include "host/sdl/canvas_fit.h"
#include "host/sdl/keymap.h"
#include "pc/exit.h"
#include "pc/vga.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "host/web/page.h"
#endif

namespace host {

namespace {

using pc::kExitNoDisplay;
constexpr int kAxisFull = 32767;
#ifdef __EMSCRIPTEN__
// A page's audio is filled on its main thread beside the machine: larger blocks ride out a busy page.
constexpr int kAudioDeviceFrames = 2048;
#else
constexpr int kAudioDeviceFrames = 512;  // small: the resampler already holds back about 70 ms
#endif
constexpr int kAudioChunkFrames = 256;
constexpr auto kShortestSleep = std::chrono::milliseconds(1);
// The window's size at scale 1: the canvas at half its dots, scan lines 1.2 tall.
constexpr double kScaleOneWidth = kCanvasWidth / 2.0;
constexpr double kScaleOneHeight = kCanvasHeight / 2.0 * kLineAspect;
constexpr int kLoudest = 100;                                // percent
constexpr int kVolumeStep = 10;                              // percent a volume key moves
constexpr auto kPausedWake = std::chrono::milliseconds(50);  // how soon a paused window answers a key
constexpr auto kPointerIdle = std::chrono::seconds(2);
constexpr auto kFastForwardPresent = std::chrono::microseconds(14268);  // a frame of the wall clock
constexpr int kMostScreenshots = 100000;                                // F12's numbers run to here
// The paused picture: darkened, with the word in the middle.
const HostOverlay kPausedOverlay = {true, "PAUSED", 3};

// SDL's stand-ins when no display answers: a window there is seen by nobody.
bool IsInvisibleDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

[[noreturn]] void NoDisplay(const std::string& why) {
    std::fprintf(stderr, "airbrawl: cannot open a window (%s); --headless runs without one\n", why.c_str());
    throw pc::ProgramExit{kExitNoDisplay};
}

// A display that is named but does not answer is another fault than none at all.
std::string WhyNoDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* named = std::getenv(variable);
        if (named && *named) return std::string("the display ") + named + " did not answer";
    }
    return "no display: set DISPLAY or WAYLAND_DISPLAY";
}

// Only what the device plays: the machine's own samples, and the --wav file, stay as they are.
void ApplyVolume(int16_t* samples, int count, int percent) {
    if (percent == kLoudest) return;
    for (int i = 0; i < count; i++) samples[i] = static_cast<int16_t>(samples[i] * percent / kLoudest);
}

}  // namespace

SdlHost::SdlHost(Session& session, SdlOptions options)
    : session_(session), options_(std::move(options)), volume_(options_.volume) {
    session_.SetWaitingHost(this);
}

SdlHost::~SdlHost() {
    RememberSettings();
    if (audioDevice_) SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    WritePendingSound();
    WriteStats();
    if (audioStream_) SDL_FreeAudioStream(audioStream_);
    if (controller_) SDL_GameControllerClose(controller_);
    if (joystick_) SDL_JoystickClose(joystick_);
    testJoystick_.Close();
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void SdlHost::OpenDisplay() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) NoDisplay(SDL_GetError());
    // Only a driver the user asked for by name may be one nobody can see.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((!asked || !*asked) && IsInvisibleDriver(SDL_GetCurrentVideoDriver())) NoDisplay(WhyNoDisplay());
#ifdef __EMSCRIPTEN__
    // The page's canvas holds the canvas dot for dot and the page scales it; the window
    // surface draws it on a 2D canvas, whose pixels the page and its tests can read.
    window_ =
        SDL_CreateWindow("Airbrawl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kCanvasWidth, kCanvasHeight, 0);
    if (!window_) NoDisplay(SDL_GetError());
#else
    int scale = FittingScale(options_.scale);
    int width = static_cast<int>(kScaleOneWidth * scale), height = static_cast<int>(kScaleOneHeight * scale);
    // Shown once it is whole: a window mapped before its presenter and its size limits are
    // set is made again for OpenGL, or resized back, under whoever looks at it first.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow("Airbrawl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) NoDisplay(SDL_GetError());
    constexpr int kReadableScale = 2;  // the smallest window keeps the text screen's 80 columns a dot each
    int smallest = std::min(scale, kReadableScale);
    SDL_SetWindowMinimumSize(window_, static_cast<int>(kScaleOneWidth * smallest),
                             static_cast<int>(kScaleOneHeight * smallest));
#endif
    std::string why;
    presenter_ = OpenPresenter(window_, options_.renderer, why);
    if (!presenter_) NoDisplay(why);
    presenter_->SetWholeMultiples(options_.integerScaling);
    stats_.SetPresenter(presenter_->name());
    SDL_ShowWindow(window_);
    title_.SetBots(options_.botsNote);
    title_.Attach(window_);
    SetIcon();
    pointerMoved_ = std::chrono::steady_clock::now();
    WatchForLostDisplay();
    testJoystick_.AttachFromEnvironment();
    OpenFirstController();
}

// The largest scale up to `wanted` whose window fits the display's usable area.
int SdlHost::FittingScale(int wanted) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return wanted;
    int fits = static_cast<int>(std::min(usable.w / kScaleOneWidth, usable.h / kScaleOneHeight));
    fits = std::max(fits, 1);
    if (wanted <= fits) return wanted;
    std::fprintf(stderr, "airbrawl: scale %d does not fit the display (%d x %d); using %d\n", wanted, usable.w,
                 usable.h, fits);
    return fits;
}

void SdlHost::SetIcon() {
    if (options_.icon.size() != static_cast<size_t>(kIconSide) * kIconSide * 4) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(options_.icon.data(), kIconSide, kIconSide, 32,
                                                           kIconSide * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

// The volume and full screen as the player left them, for the next start.
// The run has ended: a file that cannot be written makes the exit code say so, as the WAV's does.
void SdlHost::WriteStats() {
    if (!options_.stats) return;
    std::string text = stats_.Text({blocks_, blocksWithMusic_, underruns_});
    std::string why;
    if (!WriteWholeFile(*options_.stats, text.data(), text.size(), OutputFile::Replace::RegularFile, why)) {
        session_.WriteFailed("at exit, " + why);
    }
}

void SdlHost::RememberSettings() {
    if (!options_.settingsFile || !window_) return;
    std::vector<std::pair<std::string, std::string>> changed;
    if (volume_ != options_.volume) changed.push_back({"volume", std::to_string(volume_)});
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (full != options_.fullscreen) changed.push_back({"fullscreen", full ? "yes" : "no"});
    std::string why;
    if (!changed.empty() && !UpdateSettingsFile(*options_.settingsFile, changed, why)) {
        std::fprintf(stderr, "airbrawl: %s\n", why.c_str());
    }
}

namespace {

SdlHost* watching = nullptr;  // the host whose display Xlib reports lost

}  // namespace

// Xlib ends the process with exit code 1 when its connection goes; SDL loads Xlib itself, so
// its handler is found in the library SDL loaded, if the window is on X at all.
void SdlHost::WatchForLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    auto set = xlib ? reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler")) : nullptr;
    if (set) {
        watching = this;
        set(OnDisplayLost);
    }
    if (xlib) dlclose(xlib);
}

int SdlHost::OnDisplayLost(void*) { watching->DisplayLost(); }

// Inside Xlib, whose connection is gone: nothing of the display may be touched again, so the
// outputs are completed here and the process ends at once, as a closed window would end it.
void SdlHost::DisplayLost() {
    std::fprintf(stderr, "airbrawl: the display went away; the game ends\n");
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
    WritePendingSound();
    std::fflush(stdout);
    _exit(session_.EndNow(kExitNoDisplay));
}

void SdlHost::WaitForInstant(uint64_t nanoseconds) {
    if (fastForward_) {
#ifdef __EMSCRIPTEN__
        // The page runs only while the machine sleeps: once a frame of the wall clock, or
        // the picture would never show and the held key could never come up.
        if (std::chrono::steady_clock::now() - pageTurn_ >= kFastForwardPresent) {
            emscripten_sleep(0);
            pageTurn_ = std::chrono::steady_clock::now();
        }
#endif
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (!clockStart_) clockStart_ = now - std::chrono::nanoseconds(nanoseconds);
    auto target = *clockStart_ + std::chrono::nanoseconds(nanoseconds);
    // Behind the wall clock the machine catches up instant by instant, without sleeping.
    // Events wait for the next retrace start, at most a frame away. The retrace end,
    // 64 us after its start, is not worth a wake-up: the machine may run that far ahead.
#ifdef __EMSCRIPTEN__
    // The page's events, audio and drawing run only while the machine sleeps in the event loop.
    if (target - now > kShortestSleep)
        emscripten_sleep(
            static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(target - now).count()));
#else
    if (target - now > kShortestSleep) std::this_thread::sleep_for(target - now);
#endif
}

void SdlHost::RetraceStart(uint64_t frame, const pc::Vga& vga, pc::HostInput& input) {
    WritePendingSound();
    testJoystick_.Apply(frame);
    PumpEvents();
    if (paused_) StayPaused(vga);
    title_.Tick();
    UpdatePointer();
    stats_.RetraceStart(frame, window_ != nullptr);
    if (window_) Present(vga);
    if (screenshotWanted_) {
        WriteNumberedScreenshot(vga);
        screenshotWanted_ = false;
    }
    session_.RetraceStart(frame, vga, input);
}

void SdlHost::WriteConsole(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool SdlHost::KeepAlive() {
    PumpEvents();
    return !closeRequested_;
}

void SdlHost::ShowLinkStatus(const std::string& status) { title_.SetBase(status); }

void SdlHost::ShowNotice(const std::string& notice) {
    notice_ = notice;
    SetPaused(paused_);
}

// Online, the machine stood still for the other side: its clock resumes from now.
void SdlHost::Waited(std::chrono::nanoseconds pause) {
    if (clockStart_) *clockStart_ += pause;
}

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
            HandleKey(event.key);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                ReleaseHeldKeys();
                SetFastForward(false);
                if (options_.pauseOnFocusLoss) SetPaused(true);
            }
            presenter_->RedrawAll();
            break;
        case SDL_MOUSEMOTION:
            pointerMoved_ = std::chrono::steady_clock::now();
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            OpenFirstController();
            HandleControllerChange();
            break;
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_JOYAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        case SDL_JOYHATMOTION:
            HandleControllerChange();
            break;
        default:
            break;
    }
}

// Host keys never reach the game.
void SdlHost::HandleKey(const SDL_KeyboardEvent& key) {
    bool down = key.type == SDL_KEYDOWN;
    SDL_Scancode scancode = key.keysym.scancode;
    if (HostAction action = HostActionOf(scancode, key.keysym.mod); action != HostAction::None) {
        if (!key.repeat) HandleHostKey(action, down);
        return;
    }
    if (!down) {
        auto held = heldKeys_.find(scancode);
        if (held == heldKeys_.end()) return;
        session_.LiveKey(held->second, false);
        heldKeys_.erase(held);
        return;
    }
    std::optional<KeyCode> code = GameKeyOf(scancode);
    if (!code) return;
    heldKeys_[scancode] = *code;
    session_.LiveKey(*code, true);  // a typematic repeat resends the make code
}

std::optional<KeyCode> SdlHost::GameKeyOf(SDL_Scancode scancode) const {
    for (const auto& [bound, code] : options_.bindings) {
        if (bound == scancode) return code;
    }
    return Set1CodeOf(scancode);
}

void SdlHost::HandleHostKey(HostAction action, bool down) {
    switch (action) {
        case HostAction::Pause:
            if (down) SetPaused(!paused_);
            break;
        case HostAction::FastForward:
            SetFastForward(down);
            break;
        case HostAction::VolumeDown:
        case HostAction::VolumeUp:
            if (down) StepVolume(action == HostAction::VolumeUp ? kVolumeStep : -kVolumeStep);
            break;
        case HostAction::Fullscreen:
            if (down) ToggleFullscreen();
            break;
        case HostAction::Screenshot:
            if (down) screenshotWanted_ = true;
            break;
        case HostAction::None:
            break;
    }
}

void SdlHost::SetPaused(bool paused) {
    paused_ = paused;
    musicHeld_ = paused_ || fastForward_;
    title_.SetPaused(paused_);
    HostOverlay notice = notice_.empty() ? HostOverlay{} : HostOverlay{false, notice_, 1};
    if (presenter_) presenter_->SetOverlay(paused_ ? kPausedOverlay : notice);
}

// No frame passes while paused: the machine waits here, at a retrace start, with
// the picture shown darkened and the window answering, until the key comes again.
void SdlHost::StayPaused(const pc::Vga& vga) {
    auto start = std::chrono::steady_clock::now();
    // The audio thread waits at the device's lock: a paused game does not even feed it silence.
    LockSound();
    while (paused_ && !closeRequested_ && !StopSignalCaught()) {  // a stop signal ends it at the next retrace
        Present(vga);
        title_.Tick();
        UpdatePointer();
        // SDL's own wait polls every millisecond while a game controller may come; a nap is cheaper.
        if (!PumpEvents()) std::this_thread::sleep_for(kPausedWake);
    }
    UnlockSound();
    stats_.SkipPause(std::chrono::steady_clock::now() - start);
    clockStart_.reset();  // the clock goes on from here, not from before the pause
}

// Every frame still passes, as fast as the host runs them; the clock starts afresh at the end.
void SdlHost::SetFastForward(bool on) {
    if (on == fastForward_) return;
    fastForward_ = on;
    musicHeld_ = paused_ || fastForward_;
    presenter_->SetFastForward(on);
    clockStart_.reset();
}

void SdlHost::StepVolume(int step) {
    volume_ = std::clamp(volume_ + step, 0, kLoudest);
    title_.Note("Volume " + std::to_string(volume_) + "%");
}

// Hidden in full screen, and in the window once it has not moved for a while.
void SdlHost::UpdatePointer() {
    if (!window_) return;
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    bool show = !full && std::chrono::steady_clock::now() - pointerMoved_ < kPointerIdle;
    if (show == pointerShown_) return;
    pointerShown_ = show;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::ReleaseHeldKeys() {
    for (const auto& [scancode, code] : heldKeys_) session_.LiveKey(code, false);
    heldKeys_.clear();
}

void SdlHost::ToggleFullscreen() {
#ifdef __EMSCRIPTEN__
    page::ToggleFullscreen();  // the page fills the screen with its scaled canvas
#else
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    presenter_->RedrawAll();
#endif
}

// Joystick A is the first game controller, or else the first joystick.
void SdlHost::OpenFirstController() {
    if (controller_ && !SDL_GameControllerGetAttached(controller_)) {
        SDL_GameControllerClose(controller_);
        controller_ = nullptr;
    }
    if (joystick_ && !SDL_JoystickGetAttached(joystick_)) {
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }
    if (controller_ || joystick_) return;
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_IsGameController(i) && (controller_ = SDL_GameControllerOpen(i))) return;
        if (!SDL_IsGameController(i) && (joystick_ = SDL_JoystickOpen(i))) return;
    }
}

void SdlHost::HandleControllerChange() {
    pc::JoystickState stick;
    if (controller_) {
        stick.present = true;
        stick.x = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
        stick.y = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY);
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) stick.x = -32768;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) stick.x = kAxisFull;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP)) stick.y = -32768;
        if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) stick.y = kAxisFull;
        stick.button1 = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_A);
        stick.button2 = SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_B);
    } else if (joystick_) {
        stick.present = true;
        if (SDL_JoystickNumAxes(joystick_) >= 2) {
            stick.x = SDL_JoystickGetAxis(joystick_, 0);
            stick.y = SDL_JoystickGetAxis(joystick_, 1);
        }
        Uint8 hat = SDL_JoystickNumHats(joystick_) > 0 ? SDL_JoystickGetHat(joystick_, 0) : 0;
        if (hat & SDL_HAT_LEFT) stick.x = -32768;
        if (hat & SDL_HAT_RIGHT) stick.x = kAxisFull;
        if (hat & SDL_HAT_UP) stick.y = -32768;
        if (hat & SDL_HAT_DOWN) stick.y = kAxisFull;
        stick.button1 = SDL_JoystickNumButtons(joystick_) > 0 && SDL_JoystickGetButton(joystick_, 0);
        stick.button2 = SDL_JoystickNumButtons(joystick_) > 1 && SDL_JoystickGetButton(joystick_, 1);
    }
    if (stick == stick_) return;
    stick_ = stick;
    session_.LiveJoystick(stick);
}

// An unchanged picture is not drawn again: an idle screen costs the host nothing.
void SdlHost::Present(const pc::Vga& vga) {
    auto now = std::chrono::steady_clock::now();
    if (fastForward_ && now - lastPresent_ < kFastForwardPresent) return;  // the screen cannot show more
    if (!presenter_->Show(vga)) return;
    lastPresent_ = now;
    stats_.Presented();
}

// airbrawl-N.png in the current directory, the first N not taken; never overwrites, and a
// dangling link takes its number too: nothing is ever written through a link.
void SdlHost::WriteNumberedScreenshot(const pc::Vga& vga) {
    for (int n = 1; n < kMostScreenshots; n++) {
        std::filesystem::path path = "airbrawl-" + std::to_string(n) + ".png";
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT) continue;
        std::string why;
        if (WriteScreenshot(path, vga, OutputFile::Replace::Nothing, why)) {
#ifdef __EMSCRIPTEN__
            page::OfferDownload(path.c_str());
#endif
            return title_.Note("Saved " + path.string());
        }
        std::fprintf(stderr, "airbrawl: %s\n", why.c_str());
        return title_.Note("Screenshot not saved: " + why);
    }
    title_.Note("Screenshot not saved: no free name");
}

bool SdlHost::OpenSound(const pc::SoundFormat& format, pc::SoundSource* source) {
    if (!audioDevice_ || format.rate != soundFormat_.rate || format.channels != soundFormat_.channels) {
        WritePendingSound();
        CloseSound();
        if (audioDevice_) {
            SDL_CloseAudioDevice(audioDevice_);
            audioDevice_ = 0;
        }
        if (audioStream_) {
            SDL_FreeAudioStream(audioStream_);
            audioStream_ = nullptr;
        }
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return NoAudioDevice();
        SDL_AudioSpec wanted{}, got{};
        wanted.freq = format.rate;  // taken as it is, no resampler runs
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(format.channels);
        wanted.samples = kAudioDeviceFrames;
        wanted.callback = AudioCallback;
        wanted.userdata = this;
        audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (!audioDevice_) return NoAudioDevice();
        bool asPlayed = got.freq == format.rate && got.format == AUDIO_S16SYS && got.channels == format.channels;
        if (!asPlayed) {
            audioStream_ = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(format.channels), format.rate,
                                              got.format, got.channels, got.freq);
        }
        if (!asPlayed && !audioStream_) {
            SDL_CloseAudioDevice(audioDevice_);
            audioDevice_ = 0;
            return NoAudioDevice();
        }
        soundFormat_ = format;
        if (options_.wav) options_.wav->Start(format.rate, format.channels);
        SDL_PauseAudioDevice(audioDevice_, 0);
    }
    LockSound();
    soundSource_ = source;
    UnlockSound();
    return true;
}

// What the audio thread fed the device since the last retrace start, into the WAV in its first
// format; the file is written here, on the main line, never on the audio thread.
void SdlHost::WritePendingSound() {
    if (!options_.wav) return;
    std::vector<int16_t> samples;
    LockSound();
    samples.swap(pendingSound_);
    bool sameFormat = soundFormat_.rate == options_.wav->rate() && soundFormat_.channels == options_.wav->channels();
    UnlockSound();
    if (sameFormat && !samples.empty()) options_.wav->Write(samples.data(), samples.size() / soundFormat_.channels);
}

// Said once: the game then finds no sound device and plays on silently.
bool SdlHost::NoAudioDevice() {
    if (!toldNoAudio_) {
        std::fprintf(stderr, "airbrawl: no audio device (%s); the game plays silently\n", SDL_GetError());
    }
    toldNoAudio_ = true;
    return false;
}

void SdlHost::CloseSound() {
    if (!audioDevice_) return;
    LockSound();
    soundSource_ = nullptr;
    UnlockSound();
}

void SdlHost::LockSound() {
    if (audioDevice_) SDL_LockAudioDevice(audioDevice_);
}

void SdlHost::UnlockSound() {
    if (audioDevice_) SDL_UnlockAudioDevice(audioDevice_);
}

void SdlHost::AudioCallback(void* self, Uint8* stream, int length) {
    static_cast<SdlHost*>(self)->FillAudio(stream, length);
}

// On the audio thread, with the device locked against the main line.
void SdlHost::FillAudio(Uint8* stream, int length) {
    blocks_++;
    if (musicHeld_) return (void)std::memset(stream, 0, static_cast<size_t>(length));  // the music stands still
    if (soundSource_) blocksWithMusic_++;
    if (!audioStream_) return FillAsPlayed(stream, length);
    audioScratch_.resize(static_cast<size_t>(kAudioChunkFrames) * soundFormat_.channels);
    while (SDL_AudioStreamAvailable(audioStream_) < length) {
        std::fill(audioScratch_.begin(), audioScratch_.end(), 0);
        if (soundSource_) soundSource_->Render(audioScratch_.data(), kAudioChunkFrames);
        if (options_.wav) pendingSound_.insert(pendingSound_.end(), audioScratch_.begin(), audioScratch_.end());
        if (SDL_AudioStreamPut(audioStream_, audioScratch_.data(), static_cast<int>(audioScratch_.size() * 2)) != 0) {
            break;
        }
    }
    int got = SDL_AudioStreamGet(audioStream_, stream, length);
    if (got < length) {
        underruns_++;
        std::memset(stream + std::max(got, 0), 0, static_cast<size_t>(length - std::max(got, 0)));
    }
    ApplyVolume(reinterpret_cast<int16_t*>(stream), length / 2, volume_);
}

// The device plays the music's own rate and format: the player renders straight into its buffer.
void SdlHost::FillAsPlayed(Uint8* stream, int length) {
    std::memset(stream, 0, static_cast<size_t>(length));
    auto* samples = reinterpret_cast<int16_t*>(stream);
    if (soundSource_) soundSource_->Render(samples, length / (2 * soundFormat_.channels));
    if (options_.wav) pendingSound_.insert(pendingSound_.end(), samples, samples + length / 2);
    ApplyVolume(samples, length / 2, volume_);
}

}  // namespace host
