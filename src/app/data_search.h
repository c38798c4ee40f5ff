#pragma once
// Where the game's data files are: --data, or the first of the places a player's
// or a distribution's copy keeps them.
#include <filesystem>
#include <string>

#include "app/options.h"

struct DataSearch {
    std::filesystem::path chosen;
    std::string searched;  // for the line that says where a missing file was looked for
};

// --data, else the current directory, else beside the executable, else ../share/airbrawl beside it,
// else ../share/games/airbrawl (where a distribution puts a game's data, the game in /usr/games).
DataSearch FindDataDirectory(const Options& options);
