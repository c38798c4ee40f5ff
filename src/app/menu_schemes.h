#pragma once
// What the window is told of the game for its controllers: each player's scheme
// as the menu's picture names it, read as a bot reads it, off the picture alone.
#include <filesystem>

#include "host/common/pad_scheme.h"

// None when the sprite sheet or the font cannot be read (the game then says so itself).
host::MenuSchemesReader MenuSchemesReader(const std::filesystem::path& dataDirectory);
