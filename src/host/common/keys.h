#pragma once
// Keys as the script language names them, and the set-1 bytes they send.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/hardware.h"

namespace host {

// A set-1 make code; kExtended marks the grey keys that send 0xE0 first.
using KeyCode = uint16_t;
constexpr KeyCode kExtended = 0x100;
constexpr KeyCode kMakeCodeMask = 0x7F;  // the make code, without the grey-key mark

// A key's name in any case, or a make code; nullopt for anything else.
std::optional<KeyCode> ParseKey(std::string_view name);
// Every name ParseKey takes, for the message about one it does not.
std::string KeyNames();
// The name a recording writes: the script's own name, or the make code in hex.
std::string KeyName(KeyCode key);
std::vector<uint8_t> KeyBytes(KeyCode key, bool down);
// The key a person presses to send make code `code`: the grey key where the script names one
// (the arrows; the game reads their code without the 0xE0 before it), else the plain one.
KeyCode PressedKey(uint8_t code);
// The key that types `c` on a US keyboard, and whether it needs Shift.
std::optional<KeyCode> KeyForCharacter(char c, bool& shift);

}  // namespace host
