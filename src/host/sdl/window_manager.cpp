/*
 * Looks on the X11 root window for the property a running window manager leaves there; without
 * X11, or when SDL cannot tell, the answer is true.
 */
#include "host/sdl/window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace host {

// A window manager that follows the freedesktop.org hints names its own window on the root.
bool WindowManagerRuns(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    // True looks the atom up without creating it: a name nobody has interned cannot be set on the
    // root.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int read = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                  &count, &after, &data);
    if (data) XFree(data);
    // An absent property also reads as Success, but with type None and count 0.
    return read == Success && type == XA_WINDOW && count == 1;
}

}  // namespace host
