// Airbrawl: options, the host, the machine, the game.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/bot_look.h"
#include "app/icon.h"
#include "app/online_view.h"
#include "app/options.h"
#include "bot/bot.h"
#include "host/common/output_file.h"
#include "host/common/script.h"
#include "host/common/session.h"
#include "host/common/settings_file.h"
#include "host/common/stop_signals.h"
#include "host/common/wav_writer.h"
#include "host/script/script_host.h"
#include "host/sdl/host_keys.h"
#include "host/sdl/key_test.h"
#include "host/sdl/sdl_host.h"
#include "input/controls.h"
#include "net/online.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "shell/program.h"

namespace fs = std::filesystem;

namespace {

using pc::kExitBadInput;
constexpr const char* kDataProbe = "airbrawl.000";

// The game's keyboard schemes, for the help and the key test.
host::KeyboardSchemes Schemes() {
    static_assert(kSchemeKeys == host::kSchemeSlots && kActions[host::kFireSlotOfScheme] == Action::Fire);
    host::KeyboardSchemes schemes;
    std::memcpy(schemes.keys, kKeyboardLayouts, sizeof schemes.keys);
    return schemes;
}

[[noreturn]] void BadUsage(const std::string& why) {
    std::fprintf(stderr, "airbrawl: %s\n\n%s", why.c_str(), Usage(host::KeysHelp(Schemes())).c_str());
    std::exit(kExitBadInput);
}

// The settings file first, then the command line over it.
Options ReadOptions(int argc, char** argv) {
    std::vector<CommandLineOption> given;
    std::string why;
    if (!SplitCommandLine(argc, argv, given, why)) BadUsage(why);
    Options options;
    if (!ApplyCommandLine(given, options, why)) BadUsage(why);
    if (options.help || options.version) return options;
    if (options.noConfig) return options;
    fs::path file = options.config ? *options.config : host::DefaultSettingsFile();
    host::SettingsRead read = host::ReadSettingsFile(file);
    if (options.config && !read.found) {
        std::fprintf(stderr, "airbrawl: cannot read the settings file %s\n", file.c_str());
    }
    Options settled;
    for (const host::Setting& setting : read.settings) {
        if (!ApplySetting(setting.key, setting.value, settled, why)) {
            read.warnings.push_back({setting.line, why + "; the default is used"});
        }
    }
    std::stable_sort(read.warnings.begin(), read.warnings.end(),
                     [](const host::SettingsWarning& a, const host::SettingsWarning& b) { return a.line < b.line; });
    for (const host::SettingsWarning& warning : read.warnings) {
        std::fprintf(stderr, "airbrawl: %s:%d: %s\n", file.c_str(), warning.line, warning.why.c_str());
    }
    // Checked again: the file's lines may break a rule of the command line's (a bot online).
    if (!ApplyCommandLine(given, settled, why)) BadUsage(file.string() + ": " + why);
    if (!file.empty()) settled.config = file;
    return settled;
}

fs::path ExecutableDirectory() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

struct DataSearch {
    fs::path chosen;
    std::string searched;  // for the line that says where a missing file was looked for
};

// --data, else the current directory, else beside the executable, else ../share/airbrawl beside it,
// else ../share/games/airbrawl (where a distribution puts a game's data, the game in /usr/games).
// A path from outside is only ever looked at through the error_code forms: a looping link or an
// unsearchable directory is a directory without the data, never the end of the program.
DataSearch FindDataDirectory(const Options& options) {
    if (options.data) return {*options.data, "--data " + options.data->string()};
    fs::path executable = ExecutableDirectory();
    DataSearch search{".", ""};
    for (const fs::path& candidate : {fs::path("."), executable, executable / ".." / "share" / "airbrawl",
                                      executable / ".." / "share" / "games" / "airbrawl"}) {
        search.searched += (search.searched.empty() ? "" : ", ") + candidate.lexically_normal().string();
        std::error_code error;
        if (fs::is_regular_file(candidate / kDataProbe, error)) return {candidate, search.searched};
    }
    return search;
}

[[noreturn]] void BadScript(const fs::path& path, const std::string& why) {
    std::fprintf(stderr, "airbrawl: %s: %s\n", path.c_str(), why.c_str());
    std::exit(kExitBadInput);
}

// A pipe is a fine script (--script <(...)); a directory is none.
host::Script LoadScript(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) BadScript(path, "a directory, not a script");
    std::ifstream in(path, std::ios::binary);
    if (!in) BadScript(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) BadScript(path, "cannot be read");
    std::string why;
    std::optional<host::Script> script = host::ParseScript(text.str(), why);
    if (!script) BadScript(path, why);
    return *script;
}

// --sound: the answer typed into the dialog at its first frames, as a script's `type` would.
void TypeSoundAnswer(const std::string& answer, std::optional<host::Script>& script) {
    std::string lower;
    for (char c : answer) lower += static_cast<char>(c - 'A' + 'a');
    std::string error;
    std::optional<host::Script> typed = host::ParseScript("1 type " + lower + "\n", error);
    if (!script) script.emplace();
    script->events.insert(script->events.begin(), typed->events.begin(), typed->events.end());
    std::stable_sort(script->events.begin(), script->events.end(),
                     [](const host::ScriptEvent& a, const host::ScriptEvent& b) { return a.frame < b.frame; });
}

// The bots asked for, and the window title's word on them ("player 2: bot, hard").
std::vector<std::unique_ptr<bot::Bot>> MakeBots(const Options& options, const fs::path& data, std::string& note) {
    std::vector<std::unique_ptr<bot::Bot>> bots;
    std::optional<bot::Look> look = options.bots.empty() ? std::nullopt : BotLook(data);
    if (!look) return bots;
    for (const BotChoice& choice : options.bots) {
        bot::BotOptions made{choice.player - 1, choice.level, choice.seed, options.bots.size() == bot::kPlayers};
        made.startsDuels = made.startsDuels && choice.player == 1;
        made.eitherLayout = options.online.has_value();
        bots.push_back(std::make_unique<bot::Bot>(*look, made));
        note += (note.empty() ? "" : ", ") + std::string("player ") + std::to_string(choice.player) + ": bot, " +
                choice.level.name;
    }
    return bots;
}

int RunOn(pc::Host& host, const DataSearch& data) {
    pc::Machine machine(host, data.chosen);
    try {
        RunProgram();
        return 0;
    } catch (const pc::ProgramExit& exit) {
        if (exit.code >= pc::kExitFirstDataFile && exit.code <= pc::kExitLastDataFile) {
            std::fprintf(stderr, "airbrawl: cannot load %s; looked in %s\n", machine.dos.lastFailure.c_str(),
                         data.searched.c_str());
        }
        return exit.code;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options = ReadOptions(argc, argv);
    if (options.help) {
        std::fputs(Usage(host::KeysHelp(Schemes())).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("airbrawl %s\n", AIRBRAWL_VERSION);
        return 0;
    }
    std::vector<std::pair<SDL_Scancode, host::KeyCode>> bindings;
    for (const KeyBinding& binding : options.bindings) {
        bindings.push_back({static_cast<SDL_Scancode>(binding.scancode), binding.gameKey});
    }
    if (options.keyTest) return host::RunKeyTest(Schemes(), bindings);
    if (options.headless && !options.script && !options.maxFrames && !options.online) {
        BadUsage("--headless with neither --script nor --max-frames would run for ever; give one of them");
    }
    host::CatchStopSignals();
    host::SessionOptions session;
    if (options.script) session.script = LoadScript(*options.script);
    if (!options.soundAnswer.empty()) TypeSoundAnswer(options.soundAnswer, session.script);
    session.captureDirectory = options.captureDirectory;
    session.maxFrames = options.maxFrames;
    session.endAfterScript = options.headless && !options.maxFrames;
    session.recordPath = options.record;
    std::optional<host::WavWriter> wav;
    std::string error;
    if (options.wav && !wav.emplace().Open(*options.wav, error)) {
        std::fprintf(stderr, "airbrawl: --wav %s\n", error.c_str());
        return kExitBadInput;
    }
    host::WavWriter* music = wav ? &*wav : nullptr;
    session.wav = music;
    DataSearch data = FindDataDirectory(options);
    std::unique_ptr<net::OnlineGame> online;
    if (options.online) {
        options.online->version = AIRBRAWL_VERSION;
        options.online->dataDirectory = data.chosen;
        options.online->stopSignal = host::StopSignalCaught;
        online = net::OnlineGame::Start(*options.online, OnlineView(), error);
        if (!online && host::StopSignalCaught()) {
            host::Session stopped(std::move(session));  // the recording and the WAV, complete and empty
            return stopped.EndNow(host::ReportStop(host::StopSignalCaught()));
        }
        if (!online) {
            std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
            return net::kExitNoGame;
        }
        session.exchange = &online->exchange();
    }
    std::string botsNote;
    std::vector<std::unique_ptr<bot::Bot>> bots = MakeBots(options, data.chosen, botsNote);
    for (const std::unique_ptr<bot::Bot>& bot : bots) session.standIns.push_back(bot.get());
    host::Session live(std::move(session));
    if (!live.ready(error)) {
        std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (options.stats && !host::CanWriteFile(*options.stats, host::OutputFile::Replace::RegularFile, error)) {
        std::fprintf(stderr, "airbrawl: cannot write the stats file %s: %s\n", options.stats->c_str(), error.c_str());
        return kExitBadInput;
    }
    int code = 0;
    if (options.headless) {
        host::ScriptHost headless(live, music);
        code = RunOn(headless, data);
    } else {
        host::SdlOptions windowOptions;
        windowOptions.scale = options.scale;
        windowOptions.fullscreen = options.fullscreen;
        windowOptions.renderer = options.renderer;
        windowOptions.wav = music;
        windowOptions.integerScaling = options.integerScaling;
        windowOptions.volume = options.volume;
        windowOptions.pauseOnFocusLoss = options.pauseOnFocusLoss;
        windowOptions.settingsFile = options.config;
        windowOptions.icon = icon::WindowIcon(data.chosen, host::kIconSide);
        windowOptions.bindings = bindings;
        windowOptions.stats = options.stats;
        windowOptions.botsNote = botsNote;
        host::SdlHost window(live, std::move(windowOptions));
        code = RunOn(window, data);
    }
    return live.Finish(code);
}
