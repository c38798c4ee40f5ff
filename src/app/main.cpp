// Airbrawl: options, the host, the machine, the game.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/bot_setup.h"
#include "app/icon.h"
#include "app/menu_schemes.h"
#include "app/online_setup.h"
#include "app/options.h"
#include "app/replay_setup.h"
#include "app/run_end.h"
#include "app/watch_setup.h"
#include "bot/bot.h"
#include "host/common/output_file.h"
#include "host/common/output_paths.h"
#include "host/common/replay.h"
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
#include "net/agreement.h"
#include "net/online.h"
#include "net/watch.h"
#include "pc/driver.h"
#include "pc/exit.h"
#include "pc/keyframes.h"
#include "pc/machine.h"
#include "shell/program.h"
#include "shell/saved_state.h"

namespace fs = std::filesystem;

namespace {

using pc::kExitBadInput;
constexpr const char* kDataProbe = "airbrawl.000";
// A script or a replay longer than this is refused: a day of play is a few megabytes.
constexpr std::streamsize kLargestInputBytes = 64 << 20;

// The game's keyboard schemes, for the help and the key test.
host::KeyboardSchemes Schemes() {
    static_assert(kSchemeKeys == host::kSchemeSlots && kActions[host::kFireSlotOfScheme] == Action::Fire);
    host::KeyboardSchemes schemes;
    std::memcpy(schemes.keys, kKeyboardLayouts, sizeof schemes.keys);
    return schemes;
}

[[noreturn]] void BadUsage(const std::string& why) {
    std::fprintf(stderr, "airbrawl: %s\nairbrawl --help lists the options\n", why.c_str());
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
    if (!read.refused.empty()) {
        // A file not read whole is never rewritten: what it holds would be lost.
        std::fprintf(stderr, "airbrawl: cannot read the settings file %s (%s)%s\n", file.c_str(), read.refused.c_str(),
                     options.headless ? "" : "; the volume and full screen will not be remembered in it");
    } else if (options.config && !read.found) {
        std::fprintf(stderr, "airbrawl: cannot read the settings file %s\n", file.c_str());
    }
    Options settled;
    std::map<std::string, const host::Setting*> good;  // each key's last accepted line
    for (const host::Setting& setting : read.settings) {
        if (ApplySetting(setting.key, setting.value, settled, why)) {
            good[setting.key] = &setting;
            continue;
        }
        auto earlier = good.find(setting.key);
        std::string stays = earlier == good.end() ? "the default is used"
                                                  : "\"" + earlier->second->value + "\" from line " +
                                                        std::to_string(earlier->second->line) + " is kept";
        host::AddSettingsWarning(read, setting.line, why + "; " + stays);
    }
    for (const std::string& line : host::SettingsWarningLines(file, read)) {
        std::fprintf(stderr, "airbrawl: %s\n", line.c_str());
    }
    // Checked again: the file's lines may break a rule of the command line's (a bot online).
    if (!ApplyCommandLine(given, settled, why)) BadUsage(file.string() + ": " + why);
    // The file the window remembers the volume and full screen in: none when it was not read whole.
    settled.config = file.empty() || !read.refused.empty() ? std::nullopt : std::optional<fs::path>(file);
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

// A script or a replay, whole; a pipe is fine (--script <(...)), a directory or an endless file is none.
std::string ReadInputFile(const fs::path& path, const char* what) {
    std::error_code error;
    if (fs::is_directory(path, error)) BadScript(path, std::string("a directory, not a ") + what);
    std::ifstream in(path, std::ios::binary);
    if (!in) BadScript(path, std::string("cannot be read (") + std::strerror(errno) + ")");
    std::string bytes;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.append(block, static_cast<size_t>(in.gcount()));
        if (static_cast<std::streamsize>(bytes.size()) > kLargestInputBytes) {
            BadScript(path, "larger than any " + std::string(what) + " (64 MiB)");
        }
    }
    if (in.bad()) BadScript(path, "cannot be read");
    return bytes;
}

host::Script LoadScript(const fs::path& path) {
    std::string why;
    std::optional<host::Script> script = host::ParseScript(ReadInputFile(path, "script"), why);
    if (!script) BadScript(path, why);
    return *script;
}

// The outputs, and the script being read, of which no two may be one file.
std::string FilesInEachOthersWay(const Options& options, const std::optional<host::Script>& script) {
    using Kind = host::RunFile::Kind;
    std::vector<host::RunFile> files;
    if (options.script) files.push_back({"--script " + options.script->string(), *options.script, Kind::Input});
    for (const auto& [name, path] : {std::pair{"--record", options.record}, std::pair{"--wav", options.wav},
                                     std::pair{"--stats", options.stats}}) {
        if (path) files.push_back({std::string(name) + " " + path->string(), *path, Kind::Output});
    }
    if (script) {
        std::vector<host::RunFile> captures = host::ScriptOutputs(*script, options.captureDirectory);
        files.insert(files.end(), captures.begin(), captures.end());
    }
    return host::FilesInEachOthersWay(files);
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

// --replay FILE, read whole and checked against this build; refused, with the reason, before any frame.
host::Replay LoadReplay(const fs::path& path, const host::ReplayHeader& here) {
    std::string why;
    std::optional<host::Replay> replay = CheckedReplay(ReadInputFile(path, "replay"), here, why);
    if (!replay) BadScript(path, why);
    return *replay;
}

// The program on its own fiber; the driver owns the loop (and the sync test's rollbacks).
int RunOn(pc::Host& host, const DataSearch& data, int syncTestFrames, host::Session& session) {
    pc::Machine machine(host, data.chosen);
    std::optional<pc::Keyframes> keyframes;  // a replay played back can be stepped through
    if (std::optional<uint64_t> length = session.playbackLength()) keyframes.emplace(*length);
    try {
        pc::Driver driver(machine, &RunProgram, SavedProgramState());
        driver.SetSyncTest(syncTestFrames);
        if (keyframes) driver.SetSteps(&session, &*keyframes);
        driver.Run();
        return 0;
    } catch (const pc::DriverStop& stop) {
        return stop.code;
    } catch (const pc::ProgramExit& exit) {
        if (exit.code >= pc::kExitFirstDataFile && exit.code <= pc::kExitLastDataFile) {
            std::fprintf(stderr, "airbrawl: cannot load %s; looked in %s\n", machine.dos.lastFailure.data(),
                         data.searched.c_str());
        }
        return exit.code;
    }
}

// What the window is given: the options that are its own, and what it needs of the game.
host::SdlOptions WindowOptions(const Options& options, const fs::path& data, host::WavWriter* music,
                               std::vector<host::ScriptEvent> padChanges, const std::string& botsNote) {
    host::SdlOptions windowOptions;
    windowOptions.scale = options.scale;
    windowOptions.fullscreen = options.fullscreen;
    windowOptions.renderer = options.renderer;
    windowOptions.wav = music;
    windowOptions.integerScaling = options.integerScaling;
    windowOptions.volume = options.volume;
    windowOptions.pauseOnFocusLoss = options.pauseOnFocusLoss;
    windowOptions.settingsFile = options.config;
    windowOptions.icon = icon::WindowIcon(data, host::kIconSide);
    windowOptions.bindings = options.bindings;
    windowOptions.schemes = Schemes();
    windowOptions.pads = options.pads;
    windowOptions.menuSchemes = MenuSchemesReader(data);
    windowOptions.padChanges = std::move(padChanges);
    windowOptions.stats = options.stats;
    windowOptions.botsNote = botsNote;
    return windowOptions;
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
    if (options.keyTest) return host::RunKeyTest(Schemes(), options.bindings, options.pads);
    if (options.headless && !options.script && !options.maxFrames && !options.online && !options.replay &&
        !options.watch) {
        BadUsage("--headless with neither --script nor --max-frames would run for ever; give one of them");
    }
    host::CatchStopSignals();
    host::SessionOptions session;
    if (options.script) session.script = LoadScript(*options.script);
    std::vector<host::ScriptEvent> padChanges;
    if (session.script) padChanges = host::TakePadChanges(*session.script);
    if (options.headless && !padChanges.empty()) {
        BadScript(*options.script, "line " + std::to_string(padChanges.front().line) +
                                       ": pad plugs in a controller, and only a window has controllers");
    }
    if (session.script && !options.replay) {
        for (const host::ScriptEvent& event : session.script->events) {
            if (event.kind != host::ScriptEvent::Kind::ReplayStep) continue;
            BadScript(*options.script, "line " + std::to_string(event.line) +
                                           ": replay steps through a --replay playback, and there is none");
        }
    }
    if (!options.soundAnswer.empty()) TypeSoundAnswer(options.soundAnswer, session.script);
    if (std::string clash = FilesInEachOthersWay(options, session.script); !clash.empty()) {
        std::fprintf(stderr, "airbrawl: %s; give each its own\n", clash.c_str());
        return kExitBadInput;
    }
    session.captureDirectory = options.captureDirectory;
    session.maxFrames = options.maxFrames;
    session.endAfterScript = options.headless && !options.maxFrames && !options.replay && !options.watch;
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
    session.replayFolder = ReplayFolder(options);
    // Hashed once, for the replay's header and the online handshake alike.
    uint64_t dataHash = 0;
    if (options.replay || session.replayFolder || options.online || options.watch) {
        dataHash = net::HashDataFiles(data.chosen).value_or(0);
    }
    if (options.replay) {
        session.playback = LoadReplay(*options.replay, ThisBuild(dataHash));
        session.playbackName = options.replay->string();
    }
    std::unique_ptr<net::WatchFeed> watched;
    if (options.watch) watched = WatchRoom(options, dataHash, session);
    if (session.replayFolder || options.online) {
        session.replayHeader = ThisBuild(dataHash);
        session.replayHeader.sound = options.soundAnswer.empty() ? "typed" : options.soundAnswer;
    }
    std::string botsNote;
    std::vector<std::unique_ptr<bot::Bot>> bots;
    if (!options.replay) bots = MakeBots(options, data.chosen, botsNote);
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
    std::unique_ptr<net::OnlineGame> online;
    int code = 0;
    if (options.headless) {
        if (options.online) {
            if (std::optional<int> ended = Connect(options, dataHash, live, nullptr, online)) return *ended;
        }
        host::ScriptHost headless(live, music);
        headless.SetRealtime(options.realtime);
        code = RunOn(headless, data, options.syncTestFrames, live);
    } else {
        host::SdlHost window(live, WindowOptions(options, data.chosen, music, std::move(padChanges), botsNote));
        // Online, the window opens before the connecting step, to show what it waits for.
        if (options.online) {
            if (std::optional<int> ended = Connect(options, dataHash, live, &window, online)) return Ended(*ended);
        }
        code = RunOn(window, data, options.syncTestFrames, live);
    }
    live.NoteChoices(Choices());
    int result = live.Finish(code);
    if (online) EndStream(*online);
    return Ended(result);
}
