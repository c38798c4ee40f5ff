#pragma once
// The bots a run asks for (--bot), each told how the game looks and which player it flies.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "bot/bot.h"

// The bots asked for, and the window title's word on them ("player 2: bot, hard") added to `note`.
std::vector<std::unique_ptr<bot::Bot>> MakeBots(const Options& options, const std::filesystem::path& data,
                                                std::string& note);
