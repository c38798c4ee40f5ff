#pragma once
// How well a bot plays. Levels differ in how late they act on what they see,
// how far off they aim and how much care they take (seeing a shot coming,
// keeping clear of its path, refuelling in time), never in what they see.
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
    int careRows;        // rows kept clear of a shot's path, above and below the box
};

constexpr Level kLevels[] = {
    {"easy", 24, 7, 10, 50, 35, 0},
    {"normal", 8, 4, 10, 25, 90, 1},
    {"hard", 3, 0, 10, 0, 100, 2},
};

inline std::optional<Level> LevelNamed(std::string_view name) {
    for (const Level& level : kLevels) {
        if (name == level.name) return level;
    }
    return std::nullopt;
}

}  // namespace bot
