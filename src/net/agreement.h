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

// The most the game ever loads of a data file (a module's DOS memory, 480 KiB; the other
// files' buffers are smaller): past it a file plays no part, and is not read to agree on.
constexpr uint64_t kMostHashedFileBytes = 480 * 1024;

// FNV-1a over the seven data files, each with its length and at most its first
// kMostHashedFileBytes; nullopt when one cannot be read or is not a regular file.
std::optional<uint64_t> HashDataFiles(const std::filesystem::path& directory);

// Video memory, DAC, mode and zoom, the game's key table, the game port and the frame number.
uint64_t HashMachine(uint64_t frame, const pc::Vga& vga, const HeldInput& held);

}  // namespace net
