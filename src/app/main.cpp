// Airbrawl: options, the host, the machine, the game.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bot_setup.h"
#include "app/data_search.h"
#include "app/icon.h"
#include "app/menu_schemes.h"
#include "app/online_setup.h"
#include "app/option_reading.h"
#include "app/options.h"
#include "app/replay_setup.h"
#include "app/run_end.h"
#include "app/script_setup.h"
#include "app/watch_setup.h"
#include "bot/bot.h"
#include "host/common/output_file.h"
#include "host/common/script.h"
#include "host/common/session.h"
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

// The game's keyboard schemes, for the help and the key test.
host::KeyboardSchemes Schemes() {
    // The memcpy below carries the layouts over slot by slot, so both sides must have the same
    // number of keys in a scheme and the fire key in the same slot.
    static_assert(kSchemeKeys == host::kSchemeSlots && kActions[host::kFireSlotOfScheme] == Action::Fire);
    host::KeyboardSchemes schemes;
    std::memcpy(schemes.keys, kKeyboardLayouts, sizeof schemes.keys);
    return schemes;
}

// The program on its own fiber; the driver owns the loop (and the sync test's rollbacks).
int RunOn(pc::Host& host, const DataSearch& data, const Options& options, host::Session& session) {
    // The machine stands outside the try block because the handler below still reads the name of
    // the failed file from it.
    pc::Machine machine(host, data.chosen);
    std::optional<pc::Keyframes> keyframes;  // a replay played back can be stepped through
    if (std::optional<uint64_t> length = session.playbackLength()) keyframes.emplace(*length);
    try {
        // Built after the machine and the keyframes it is handed, and inside the try block, so it
        // is destroyed before either of them, also when Run ends by an exception.
        pc::Driver driver(machine, &RunProgram, SavedProgramState());
        driver.SetSyncTest(options.syncTestFrames);
        if (options.faultAt) driver.SetFaultAt(*options.faultAt);
        if (keyframes) driver.SetSteps(&session, &*keyframes);
        driver.Run();
        return 0;
    } catch (const pc::DriverStop& stop) {
        // A stop by the driver and an exit of the program both arrive as exceptions and become the
        // return value here, so the caller can still finish the session.
        return stop.code;
    } catch (const pc::ProgramExit& exit) {
        // Only the exit codes kept for data files get this message, which names the file that
        // failed and the places searched; the other codes are passed on without a word.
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
    // The icon and the menu reader below are both made from the data directory, and either can be
    // empty when its files cannot be read.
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

// Options that only print or test are answered first. Then the script, the output files, the
// replay and the bots are gathered in the session options, which are moved into the live session;
// only after that does a host run the program. A refusal on the way returns before the first
// frame.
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
    // Without a window nobody can close the run, so one of the listed options has to be there to
    // bring it to an end.
    if (options.headless && !options.script && !options.maxFrames && !options.online && !options.replay &&
        !options.watch) {
        BadUsage("--headless with neither --script nor --max-frames would run for ever; give one of them");
    }
    host::CatchStopSignals();
    host::SessionOptions session;
    std::vector<host::ScriptEvent> padChanges;
    // The pad changes come back beside the script because only the window uses them; a headless
    // run leaves them alone.
    session.script = ScriptOfRun(options, padChanges);
    // Must stay ahead of opening the WAV below, so that a clash is reported before that file is
    // touched.
    if (std::string clash = FilesInEachOthersWay(options, session.script); !clash.empty()) {
        std::fprintf(stderr, "airbrawl: %s; give each its own\n", clash.c_str());
        return kExitBadInput;
    }
    session.captureDirectory = options.captureDirectory;
    session.maxFrames = options.maxFrames;
    // True for --headless with a script alone; once --max-frames, --replay or --watch is added,
    // the script's last event no longer ends the run.
    session.endAfterScript = options.headless && !options.maxFrames && !options.replay && !options.watch;
    session.recordPath = options.record;
    std::optional<host::WavWriter> wav;
    std::string error;
    // The writer exists only when --wav was given: the left side is tested first, so emplace does
    // not run without it.
    if (options.wav && !wav.emplace().Open(*options.wav, error)) {
        std::fprintf(stderr, "airbrawl: --wav %s\n", error.c_str());
        return kExitBadInput;
    }
    // Null without --wav. The session and the host both get this pointer, so the writer is
    // declared ahead of them and outlives them.
    host::WavWriter* music = wav ? &*wav : nullptr;
    session.wav = music;
    DataSearch data = FindDataDirectory(options);
    session.replayFolder = ReplayFolder(options);
    // Hashed once, for the replay's header and the online handshake alike.
    uint64_t dataHash = 0;
    // Reading the data files to hash them is skipped when nobody needs the result; if the hashing
    // fails, 0 stands for the hash.
    if (options.replay || session.replayFolder || options.online || options.watch) {
        dataHash = net::HashDataFiles(data.chosen).value_or(0);
    }
    if (options.replay) {
        session.playback = LoadReplay(*options.replay, ThisBuild(dataHash));
        session.playbackName = options.replay->string();
    }
    std::unique_ptr<net::WatchFeed> watched;
    // Handed the session options while they are still here, before the move into the live session;
    // the feed is declared before that session and so outlives it.
    if (options.watch) watched = WatchRoom(options, dataHash, session);
    if (session.replayFolder || options.online) {
        session.replayHeader = ThisBuild(dataHash);
        session.replayHeader.sound = options.soundAnswer.empty() ? "typed" : options.soundAnswer;
    }
    std::string botsNote;
    std::vector<std::unique_ptr<bot::Bot>> bots;
    // A replay brings its own input, so no bot is made for it. Bots of the settings file do get
    // this far with --replay, as only --bot on the command line is refused.
    if (!options.replay) bots = MakeBots(options, data.chosen, botsNote);
    // The session gets bare pointers while the vector keeps ownership; it is declared before the
    // live session and must not be cleared during the run.
    for (const std::unique_ptr<bot::Bot>& bot : bots) session.standIns.push_back(bot.get());
    // The options are moved away here, so whatever the session needs has to be set above this
    // line; below it, only the live session may be used.
    host::Session live(std::move(session));
    if (!live.ready(error)) {
        std::fprintf(stderr, "airbrawl: %s\n", error.c_str());
        return kExitBadInput;
    }
    // Tried now although the stats are written at exit, so a path that cannot be written is
    // refused before anyone has played.
    if (options.stats && !host::CanWriteFile(*options.stats, host::OutputFile::Replace::RegularFile, error)) {
        std::fprintf(stderr, "airbrawl: cannot write the stats file %s: %s\n", options.stats->c_str(), error.c_str());
        return kExitBadInput;
    }
    pc::SetStackScrubbing(options.online.has_value());  // only online play's save states leave the process
    // Declared outside the branches because the stream to the watchers is ended only after the
    // session has finished.
    std::unique_ptr<net::OnlineGame> online;
    int code = 0;
    if (options.headless) {
        if (options.online) {
            if (std::optional<int> ended = Connect(options, dataHash, live, nullptr, online)) return *ended;
        }
        host::ScriptHost headless(live, music);
        headless.SetRealtime(options.realtime);
        code = RunOn(headless, data, options, live);
    } else {
        // The pad changes are moved out here, which is fine as nothing reads them afterwards.
        host::SdlHost window(live, WindowOptions(options, data.chosen, music, std::move(padChanges), botsNote));
        // Online, the window opens before the connecting step, to show what it waits for.
        if (options.online) {
            if (std::optional<int> ended = Connect(options, dataHash, live, &window, online)) return Ended(*ended);
        }
        code = RunOn(window, data, options, live);
    }
    // The choices are noted before Finish closes the session, and Finish may change the exit code,
    // so its result is what the process returns.
    live.NoteChoices(Choices());
    int result = live.Finish(code);
    if (online) EndStream(*online);
    return Ended(result);
}
