#pragma once
// The window's own keys. None of them is a key that a control scheme or the
// menu needs, and they never reach the game, with one exception: the sound
// dialog reads a key by its scan code, F7 to F9 as A to C, so while it asks,
// F6 to F9 are the game's keys.
#include <cstdint>
#include <string>

#include "host/common/window_keys.h"

namespace host {

enum class HostAction { None, Pause, FastForward, VolumeDown, VolumeUp, Fullscreen, Screenshot, StepBack, StepForward };

// What the window does with `key`, pressed with Alt held or not, while the sound dialog
// asks or not, in a replay played back or not (its steps' keys are the game's elsewhere);
// None: the key is the game's.
HostAction HostActionOf(WindowKey key, bool alt, bool dialogAsking, bool playingBack);
// The game's two keyboard schemes, as main.cpp hands them to the host: the
// scan codes of up, right, down, left and fire.
constexpr int kSchemeSlots = 5;
constexpr int kFireSlotOfScheme = 4;
struct KeyboardSchemes {
    uint8_t keys[2][kSchemeSlots];
};

// A key of a control scheme by its script name: "up" for the arrow, "r", "lshift".
std::string SchemeKeyName(uint8_t code);
// Both players' keys, then the window's, as --help lists them.
std::string KeysHelp(const KeyboardSchemes& schemes);

}  // namespace host
