#pragma once
// A run's replays: the one played back, checked against this build, and where this
// run's own is kept, with the header it is kept with.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/options.h"
#include "host/common/replay.h"

// What this program plays a replay with: the version, the game code, the data files' hash
// (the one the online handshake carries too, made once).
host::ReplayHeader ThisBuild(uint64_t dataHash);

// --replay's bytes, decoded and checked against `here`; nullopt, with `why`, when it cannot be played.
std::optional<host::Replay> CheckedReplay(const std::string& bytes, const host::ReplayHeader& here, std::string& why);

// --replay FILE, read whole and checked against this build; refused, with the reason, before any frame.
host::Replay LoadReplay(const std::filesystem::path& path, const host::ReplayHeader& here);

// Where this run's replay is kept, if anywhere: the window keeps one unless told not to; a headless
// run only into a folder named for it, so that tests and scripted runs leave the player's own alone.
// A --replay-dir that cannot be made or written ends the program with exit 2.
std::optional<std::filesystem::path> ReplayFolder(const Options& options);

// The battlefield and the schemes as the run leaves them (its last duel's, when one was flown).
std::string Choices();
