#pragma once
// Whether a window manager looks after the window: on X11 without one, nobody
// answers SDL's request for full screen, and the window must do it itself.
#include <SDL.h>

namespace host {

// True on every video driver but X11, and on X11 when a window manager has said it runs.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace host
