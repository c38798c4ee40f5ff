#pragma once
// airbrawl --key-test: a small window, drawn by the host alone, that lights
// each key of both keyboard schemes while it is held, counts the keys held at
// once, and marks each combination a player flies with once it has been held
// whole, so that players find the combinations their keyboard loses
// (ghosting) and bind other keys for them. Each controller plugged in has a
// line: the buttons it holds and the game keys they press.
#include <vector>

#include "host/common/pad_scheme.h"
#include "host/common/window_keys.h"
#include "host/sdl/host_keys.h"

namespace host {

// Runs until the window is closed or Esc pressed; the program's exit code.
int RunKeyTest(const KeyboardSchemes& schemes, const std::vector<WindowBinding>& bindings, const PadSettings& pads);

}  // namespace host
