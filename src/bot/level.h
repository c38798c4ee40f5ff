#pragma once
// How well a bot plays. Levels differ in how late they act on what they see,
// how far off they aim and how reliably they refuel in time, never in what
// they see.
#include <optional>
#include <string_view>

namespace bot {

struct Level {
    const char* name;
    int reactionFrames;  // duel frames between seeing the other chopper or a shot and acting on it
    int aimError;        // rows by which an aim may be off, either way
    int refuelAt;        // fuel cells left when it heads for a pad
    int latePercent;     // the chance, a tank, of putting refuelling off to half of that
    int dodgePercent;    // the chance of seeing a shot coming at all
};

constexpr Level kLevels[] = {
    {"easy", 24, 7, 10, 50, 35},
    {"normal", 12, 4, 10, 25, 65},
    {"hard", 3, 0, 10, 0, 100},
};

inline std::optional<Level> LevelNamed(std::string_view name) {
    for (const Level& level : kLevels) {
        if (name == level.name) return level;
    }
    return std::nullopt;
}

}  // namespace bot
