#pragma once
// The window's keys by name, as a settings file binds them ("bind.up = W"), without
// the window library: a key is its USB HID usage, the number SDL gives its scancodes,
// and its name is the one SDL gives it ("W", "Left Shift", "Keypad 8").
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/common/keys.h"

namespace host {

// A key of the window's keyboard by where it sits, not by what it types.
struct WindowKey {
    uint16_t usage = 0;  // USB HID keyboard usage, as SDL_Scancode numbers it
    bool operator==(const WindowKey&) const = default;
};

// A window key that presses another key of the game's keyboard instead of its own.
struct WindowBinding {
    WindowKey windowKey;
    KeyCode gameKey;
};

// The key of that name in any case; nullopt for a name no key has.
std::optional<WindowKey> WindowKeyNamed(std::string_view name);

}  // namespace host
