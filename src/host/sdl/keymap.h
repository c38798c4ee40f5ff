#pragma once
// SDL scancodes to the PC keyboard's set-1 codes.
#include <SDL.h>

#include <optional>

#include "host/common/keys.h"

namespace host {

std::optional<KeyCode> Set1CodeOf(SDL_Scancode scancode);

}  // namespace host
