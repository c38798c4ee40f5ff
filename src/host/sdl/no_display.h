#pragma once
// A window nobody can see is no window: SDL falls back to drivers that show
// nothing (offscreen, dummy) when no display answers, and a window host there
// would run, or wait for a key, for ever. Both windows of the program (the
// game's and the key test's) end with kExitNoDisplay and one line instead.
#include <optional>
#include <string>

namespace host {

// After SDL's video is up: why no one could see a window, or nullopt when someone can.
// A driver the user named in SDL_VIDEODRIVER is taken as seen.
std::optional<std::string> WhyNoOneSeesTheWindow();
// "airbrawl: cannot open a window (WHY); --headless runs without one" on stderr.
void SayNoWindow(const std::string& why);

}  // namespace host
