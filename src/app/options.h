#pragma once
// Every option of the program in one table, read from the command line and,
// for the rows that make sense there, from the settings file under the same
// key ("scale = 4" is "--scale 4"). The command line wins.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/level.h"
#include "host/common/keys.h"
#include "host/common/pad_scheme.h"
#include "host/common/replay_stream.h"
#include "host/common/window_keys.h"
#include "host/sdl/renderer_choice.h"
#include "net/online.h"

// --bot PLAYER:LEVEL[:SEED]: a bot flies that player.
struct BotChoice {
    int player;  // 1 or 2
    bot::Level level;
    uint32_t seed;
};

struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> data;
    bool fullscreen = false;
    int scale = 3;
    bool integerScaling = false;
    host::RendererChoice renderer = host::RendererChoice::Auto;
    int volume = 100;  // percent of the music's level fed to the audio device
    bool pauseOnFocusLoss = false;
    std::string soundAnswer;  // letters typed into the sound setup dialog
    std::vector<host::WindowBinding> bindings;
    host::PadSettings pads;  // what each controller flies as; nullopt: the default
    bool keyTest = false;
    bool headless = false;
    std::optional<std::filesystem::path> script;
    std::filesystem::path captureDirectory = ".";
    uint64_t maxFrames = 0;
    int syncTestFrames = 0;  // 0: no sync test
    bool realtime = false;   // headless at the machine's own pace
    std::optional<std::filesystem::path> wav;
    std::optional<std::filesystem::path> record;
    std::optional<std::filesystem::path> stats;
    std::optional<std::filesystem::path> config;
    bool noConfig = false;
    std::optional<net::OnlineOptions> online;
    uint8_t inputDelay = 0;  // 0: from the round trip
    // Online, for tests: this side's machine comes apart from the other's at this frame.
    std::optional<uint64_t> faultAt;
    std::string server;  // the room server's name or address
    uint16_t serverPort = net::kDefaultServerPort;
    bool serverGiven = false;
    bool relay = false;                              // in a room: through the relay only
    std::vector<BotChoice> bots;                     // at most one a player
    std::optional<std::filesystem::path> replay;     // a replay to play back
    std::optional<std::filesystem::path> replayDir;  // where this run's replay is kept
    bool replays = true;                             // keep a replay of the run
    std::optional<std::string> watch;                // a room's code whose duel to watch
    int watchDelay = host::kDefaultWatchDelay;       // hosting a room: seconds watchers are behind
};

// An option the command line named, checked but not applied yet.
struct CommandLineOption {
    std::string name;
    std::string value;
};

// False with `why` on an unknown option or a missing value.
bool SplitCommandLine(int argc, char** argv, std::vector<CommandLineOption>& given, std::string& why);
// Applies them in order; false with `why` on a bad value or options that do not go together.
bool ApplyCommandLine(const std::vector<CommandLineOption>& given, Options& options, std::string& why);
// Applies one line of the settings file; false with `why` on an unknown key or a bad value.
bool ApplySetting(std::string_view key, std::string_view value, Options& options, std::string& why);

// The options, the settings file's keys, and the help text after them.
std::string Usage(std::string_view keysHelp);
