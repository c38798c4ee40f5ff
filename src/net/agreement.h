#pragma once
// What the two sides must agree on: before play, the data files; while playing,
// the machine as the players see and steer it, frame by frame.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "net/game_view.h"

namespace pc {
class Vga;
}

namespace net {

// FNV-1a over the seven data files, each with its length; nullopt when one cannot be read.
std::optional<uint64_t> HashDataFiles(const std::filesystem::path& directory);

// Video memory, DAC, mode and zoom, the game's key table, the game port and the frame number.
uint64_t HashMachine(uint64_t frame, const pc::Vga& vga, const HeldInput& held);

}  // namespace net
