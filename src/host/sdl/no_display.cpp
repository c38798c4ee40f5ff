/*
 * Tells a window that SDL opened on an invisible driver from one that can be seen, and words the
 * complaint for stderr.
 */
#include "host/sdl/no_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

bool IsInvisibleDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// A display that is named but does not answer is another fault than none at all.
std::string WhyNoDisplay() {
    // The first variable that is set and not empty is blamed, X11's before Wayland's.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* named = std::getenv(variable);
        if (named && *named) return std::string("the display ") + named + " did not answer";
    }
    return "no display: set DISPLAY or WAYLAND_DISPLAY";
}

}  // namespace

std::optional<std::string> WhyNoOneSeesTheWindow() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // A set but empty SDL_VIDEODRIVER counts as unset; a null driver name does not count as
    // invisible.
    if ((!asked || !*asked) && IsInvisibleDriver(SDL_GetCurrentVideoDriver())) return WhyNoDisplay();
    return std::nullopt;
}

void SayNoWindow(const std::string& why) {
    std::fprintf(stderr, "airbrawl: cannot open a window (%s); --headless runs without one\n", why.c_str());
}

}  // namespace host
