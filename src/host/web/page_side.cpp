// The window host in a page: SDL's window is the page's canvas, which the page
// scales; the machine sleeps in the browser's event loop (asyncify), where the
// page's events, audio and drawing run; full screen and downloads are the page's
// own (index.html's Module.page).
#include <emscripten.h>
#include <sys/stat.h>

#include "host/common/picture.h"
#include "host/sdl/window_side.h"

namespace {

// A page's audio is filled on its main thread beside the machine: larger blocks ride out a busy page.
constexpr int kAudioDeviceFrames = 2048;

// Emscripten's file system starts with a umask of 0777, under which a file the program
// writes (F12's screenshot) could not be read back to hand over: a page takes the usual 022.
const mode_t kStartingUmask = ::umask(022);

}  // namespace

// Without Module.page, as under a bare test page, nothing happens.
EM_JS(void, CallPageFullscreen, (), {
    if (Module.page) Module.page.toggleFullscreen();
});

EM_JS(void, CallPageDownload, (const char* path), {
    const name = UTF8ToString(path);
    if (Module.page) Module.page.offerDownload(name.split("/").pop(), FS.readFile(name));
});

namespace host::side {

int AudioDeviceFrames() { return kAudioDeviceFrames; }

// The window surface draws on a 2D canvas, whose pixels the page and its tests can read.
SDL_Window* OpenWindow(int, bool) {
    return SDL_CreateWindow("Airbrawl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kCanvasWidth, kCanvasHeight, 0);
}

bool ShowsCanvasDotForDot() { return true; }

void Sleep(std::chrono::steady_clock::duration duration) {
    emscripten_sleep(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
}

void ShowWindow(SDL_Window* window) { SDL_ShowWindow(window); }

void ToggleFullscreen(SDL_Window*) { CallPageFullscreen(); }  // the page fills the screen with its scaled canvas

bool Fullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void Offer(const std::filesystem::path& file) { CallPageDownload(file.c_str()); }

}  // namespace host::side
