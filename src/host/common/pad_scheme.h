#pragma once
// What a controller flies as, without the window library, so that the options read
// `pad.N` lines and the window host is told the menu's schemes in the same words.
#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace pc {
class Vga;
}

namespace host {

// The game port's joystick, or the keys of one of the game's keyboard schemes.
enum class PadScheme { Keyboard1, Keyboard2, Joystick };

constexpr int kPadPlayers = 2;  // controllers that fly someone: one a player

// What each seat's controller flies as (`pad.1`, `pad.2`); nullopt: the default.
using PadSettings = std::array<std::optional<PadScheme>, kPadPlayers>;

// "joystick", "keyboard1" or "keyboard2"; nullopt for anything else.
std::optional<PadScheme> ParsePadScheme(std::string_view name);
// "keyboard 1", "keyboard 2", "joystick": as the window's title says it.
const char* PadSchemeName(PadScheme scheme);

// Each player's scheme as the menu on this picture names it; nullopt when the picture is no menu.
using MenuSchemes = std::array<PadScheme, kPadPlayers>;
using MenuSchemesReader = std::function<std::optional<MenuSchemes>(const pc::Vga&)>;

}  // namespace host
