#pragma once
// A controller as SDL reports it, in the words of pad_keys.h.
#include <SDL.h>

#include <string>

#include "host/sdl/pad_keys.h"

namespace host {

// A game controller through SDL's mapping of its buttons, else a plain joystick (its
// first two axes, its hat and its first two buttons); nothing plugged in reads at rest.
PadReading ReadPad(SDL_GameController* controller, SDL_Joystick* joystick);
// The buttons held, as a controller names them: "A, D-PAD UP, START".
std::string HeldButtonsText(const PadReading& pad);

}  // namespace host
