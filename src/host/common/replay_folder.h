#pragma once
// Where replays are kept and how they are named: one file a run, named by the
// local date and time it started, the newest kReplaysKept kept.
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace host {

constexpr size_t kReplaysKept = 500;  // the newest replays a folder keeps; older ones of ours go

// $XDG_DATA_HOME/airbrawl/replays, else $HOME/.local/share/airbrawl/replays; empty with neither
// (a relative XDG_DATA_HOME counts as none, as the XDG rules say).
std::filesystem::path DefaultReplayFolder();

// "airbrawl-20261221-104144.replay", the attempt'th taker of that second "airbrawl-20261221-104144-N.replay".
std::string ReplayFileName(const std::tm& started, int attempt);
bool IsReplayFileName(std::string_view name);

// Writes `bytes` into `folder` (made when missing) under the first free name for `started`, through
// an OutputFile; false with `error` when it cannot. `path` is where it went.
bool KeepReplay(const std::filesystem::path& folder, const std::string& bytes, const std::tm& started,
                std::filesystem::path& path, std::string& error);

// Removes the oldest files of our naming beyond `kept`; every other file stays. How many went.
size_t PruneReplays(const std::filesystem::path& folder, size_t kept = kReplaysKept);

}  // namespace host
