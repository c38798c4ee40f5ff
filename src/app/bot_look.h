#pragma once
// What a bot is told of the game before it plays: the looks of the choppers and
// the scheme names from the data files, the rest from the game's own tables.
#include <filesystem>
#include <optional>

#include "bot/look.h"

// nullopt when the sprite sheet or the font cannot be read (the game then says so itself).
std::optional<bot::Look> BotLook(const std::filesystem::path& dataDirectory);
