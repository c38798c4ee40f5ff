// The window host on a desktop: a resizable window scaled to the display, and
// the machine's waits as the thread's sleeps.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "host/common/picture.h"
#include "host/sdl/canvas_fit.h"
#include "host/sdl/window_manager.h"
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

constexpr const char* kWindowedPlace = "airbrawl.windowed";  // the window's data: where it stood before
constexpr const char* kFillsOnShow = "airbrawl.fill";        // the window's data: full screen once shown

bool AskedFullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

// With no window manager to answer, the window fills the display itself: moved to its corner
// and made its size, and put back where and as large as it was.
void FillDisplay(SDL_Window* window) {
    static SDL_Rect windowed;  // one window a program
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.w, &windowed.h);
    SDL_Rect display;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) != 0) return;
    SDL_SetWindowData(window, kWindowedPlace, &windowed);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, display.x, display.y);
    SDL_SetWindowSize(window, display.w, display.h);
}

void PutBack(SDL_Window* window) {
    auto* windowed = static_cast<SDL_Rect*>(SDL_SetWindowData(window, kWindowedPlace, nullptr));
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowed->w, windowed->h);
    SDL_SetWindowPosition(window, windowed->x, windowed->y);
}

bool FillsDisplay(SDL_Window* window) { return SDL_GetWindowData(window, kWindowedPlace) != nullptr; }

}  // namespace

int AudioDeviceFrames() { return kAudioDeviceFrames; }

// Hidden until it is whole: a window mapped before its presenter and its size limits are
// set is made again for OpenGL, or resized back, under whoever looks at it first.
SDL_Window* OpenWindow(int scale, bool fullscreen) {
    scale = FittingScale(scale);
    int width = static_cast<int>(kScaleOneWidth * scale), height = static_cast<int>(kScaleOneHeight * scale);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    SDL_Window* window =
        SDL_CreateWindow("Airbrawl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) return nullptr;
    int smallest = std::min(scale, kReadableScale);
    SDL_SetWindowMinimumSize(window, static_cast<int>(kScaleOneWidth * smallest),
                             static_cast<int>(kScaleOneHeight * smallest));
    if (fullscreen && WindowManagerRuns(window)) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (fullscreen) {
        SDL_SetWindowData(window, kFillsOnShow, window);
    }
    return window;
}

// Moved and sized while hidden, a window is mapped where it was made with some renderers.
void ShowWindow(SDL_Window* window) {
    SDL_ShowWindow(window);
    if (SDL_SetWindowData(window, kFillsOnShow, nullptr)) FillDisplay(window);
}

bool ShowsCanvasDotForDot() { return false; }

void Sleep(std::chrono::steady_clock::duration duration) {
    if (duration > duration.zero()) std::this_thread::sleep_for(duration);
}

void ToggleFullscreen(SDL_Window* window) {
    if (FillsDisplay(window)) return PutBack(window);
    if (!AskedFullscreen(window) && !WindowManagerRuns(window)) return FillDisplay(window);
    SDL_SetWindowFullscreen(window, AskedFullscreen(window) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Fullscreen(SDL_Window* window) { return AskedFullscreen(window) || FillsDisplay(window); }

void Offer(const std::filesystem::path&) {}  // it is where the player looks for it

}  // namespace host::side
