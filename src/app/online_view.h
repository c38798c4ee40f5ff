#pragma once
// What online play is told of the game: each player's scheme and its keys, from the
// duel's state and the game's key layouts, and the key table and game port it hashes.
#include "net/game_view.h"

net::GameView OnlineView();
