#include "host/sdl/display_watch.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace host {

namespace {

std::function<void()> whenLost;  // Xlib's handler takes no context

int OnDisplayLost(void*) {
    whenLost();
    _exit(1);  // as Xlib would have, had `lost` returned
}

}  // namespace

// SDL loads Xlib itself, so its handler is set in the library SDL loaded, if the window is on X at all.
void WatchForLostDisplay(std::function<void()> lost) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    auto set = xlib ? reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler")) : nullptr;
    if (set) {
        whenLost = std::move(lost);
        set(OnDisplayLost);
    }
    if (xlib) dlclose(xlib);
}

}  // namespace host
