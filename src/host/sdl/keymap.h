#pragma once
// SDL scancodes to the PC keyboard's set-1 codes.
#include <SDL.h>

#include <optional>
#include <string>

#include "host/common/keys.h"

namespace host {

std::optional<KeyCode> Set1CodeOf(SDL_Scancode scancode);
// The window's key by SDL's name for it ("W", "Left Shift", "Keypad 8"), any case.
std::optional<SDL_Scancode> ScancodeNamed(const std::string& name);

}  // namespace host
