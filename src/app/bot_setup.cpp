/*
 * Builds the bots from one shared reading of the data files. With no bots asked for, or no
 * readable data, the list is empty and `note` stays untouched.
 */
#include "app/bot_setup.h"

#include <optional>

#include "app/bot_look.h"

std::vector<std::unique_ptr<bot::Bot>> MakeBots(const Options& options, const std::filesystem::path& data,
                                                std::string& note) {
    std::vector<std::unique_ptr<bot::Bot>> bots;
    std::optional<bot::Look> look = options.bots.empty() ? std::nullopt : BotLook(data);
    if (!look) return bots;
    for (const BotChoice& choice : options.bots) {
        bot::BotOptions made{choice.player - 1, choice.level, choice.seed, options.bots.size() == bot::kPlayers};
        // With every player a bot, player 1's alone starts duels; beside a human, none does.
        made.startsDuels = made.startsDuels && choice.player == 1;
        made.eitherLayout = options.online.has_value();
        bots.push_back(std::make_unique<bot::Bot>(*look, made));
        note += (note.empty() ? "" : ", ") + std::string("player ") + std::to_string(choice.player) + ": bot, " +
                choice.level.name;
    }
    return bots;
}
