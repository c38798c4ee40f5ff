// The window host on a desktop: a resizable window scaled to the display, and
// the machine's waits as the thread's sleeps.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "host/common/picture.h"
#include "host/sdl/canvas_fit.h"
#include "host/sdl/window_side.h"

namespace host::side {

namespace {

constexpr int kAudioDeviceFrames = 512;  // small: the resampler already holds back about 70 ms
// The window's size at scale 1: the canvas at half its dots, scan lines 1.2 tall.
constexpr double kScaleOneWidth = kCanvasWidth / 2.0;
constexpr double kScaleOneHeight = kCanvasHeight / 2.0 * kLineAspect;
constexpr int kReadableScale = 2;  // the smallest window keeps the text screen's 80 columns a dot each

// The largest scale up to `wanted` whose window fits the display's usable area.
int FittingScale(int wanted) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return wanted;
    int fits = static_cast<int>(std::min(usable.w / kScaleOneWidth, usable.h / kScaleOneHeight));
    fits = std::max(fits, 1);
    if (wanted <= fits) return wanted;
    std::fprintf(stderr, "airbrawl: scale %d does not fit the display (%d x %d); using %d\n", wanted, usable.w,
                 usable.h, fits);
    return fits;
}

bool Fullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

}  // namespace

int AudioDeviceFrames() { return kAudioDeviceFrames; }

// Hidden until it is whole: a window mapped before its presenter and its size limits are
// set is made again for OpenGL, or resized back, under whoever looks at it first.
SDL_Window* OpenWindow(int scale, bool fullscreen) {
    scale = FittingScale(scale);
    int width = static_cast<int>(kScaleOneWidth * scale), height = static_cast<int>(kScaleOneHeight * scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Window* window =
        SDL_CreateWindow("Airbrawl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) return nullptr;
    int smallest = std::min(scale, kReadableScale);
    SDL_SetWindowMinimumSize(window, static_cast<int>(kScaleOneWidth * smallest),
                             static_cast<int>(kScaleOneHeight * smallest));
    return window;
}

bool ShowsCanvasDotForDot() { return false; }

void Sleep(std::chrono::steady_clock::duration duration) {
    if (duration > duration.zero()) std::this_thread::sleep_for(duration);
}

void ToggleFullscreen(SDL_Window* window) {
    SDL_SetWindowFullscreen(window, Fullscreen(window) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Offer(const std::filesystem::path&) {}  // it is where the player looks for it

}  // namespace host::side
