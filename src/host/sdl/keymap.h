#pragma once
// SDL scancodes to the PC keyboard's set-1 codes.
#include <SDL.h>

#include <optional>

#include "host/common/keys.h"
#include "host/common/window_keys.h"

namespace host {

std::optional<KeyCode> Set1CodeOf(SDL_Scancode scancode);

// SDL numbers its scancodes by USB HID usage, as a WindowKey is numbered.
inline WindowKey WindowKeyOf(SDL_Scancode scancode) { return WindowKey{static_cast<uint16_t>(scancode)}; }
inline SDL_Scancode ScancodeOf(WindowKey key) { return static_cast<SDL_Scancode>(key.usage); }

}  // namespace host
