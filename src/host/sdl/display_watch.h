#pragma once
// Xlib ends the process with exit code 1 when its connection to the X server
// goes. Where the window is on X, `lost` is called there instead, inside Xlib,
// whose connection is gone: it may touch nothing of the display, and must end
// the process rather than return.
#include <functional>

namespace host {

void WatchForLostDisplay(std::function<void()> lost);

}  // namespace host
