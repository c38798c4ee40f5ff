/*
 * Decodes replays and checks them against a header describing the running program, and picks the
 * folder for a run's own replay. Loading goes through read, decode and header comparison in that
 * order, and the first step to fail gives the reason. The folder comes from the options, and the
 * disk is touched only when one was named. The text about the battlefield and schemes is read from
 * the globals Shell and Duel, so it depends on when it is asked for.
 */
#include "app/replay_setup.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/input_files.h"
#include "build_id.h"
#include "duel/state.h"
#include "host/common/output_file.h"
#include "host/common/replay_folder.h"
#include "input/controls.h"
#include "pc/exit.h"
#include "shell/program.h"

namespace fs = std::filesystem;

namespace {

const char* SchemeName(ControlScheme scheme) {
    switch (scheme) {
        case ControlScheme::Keyboard1:
            return "keyboard 1";
        case ControlScheme::Keyboard2:
            return "keyboard 2";
        case ControlScheme::Joystick:
            return "joystick";
    }
    return "?";
}

}  // namespace

host::ReplayHeader ThisBuild(uint64_t dataHash) {
    host::ReplayHeader header;
    header.version = AIRBRAWL_VERSION;
    header.build = AIRBRAWL_BUILD_ID;
    header.dataHash = dataHash;
    return header;
}

std::optional<host::Replay> CheckedReplay(const std::string& bytes, const host::ReplayHeader& here, std::string& why) {
    host::Replay replay;
    if (!host::DecodeReplay(bytes, replay, why)) return std::nullopt;
    // Decoding has to come first, since it fills the header compared here. An empty answer means
    // the two headers agree.
    why = host::ReplayMismatch(replay.header, here);
    if (!why.empty()) {
        why += "; it cannot be played here";
        return std::nullopt;
    }
    return replay;
}

host::Replay LoadReplay(const fs::path& path, const host::ReplayHeader& here) {
    std::string why;
    std::optional<host::Replay> replay = CheckedReplay(ReadInputFile(path, "replay"), here, why);
    // The dereference below relies on BadInputFile not returning.
    if (!replay) BadInputFile(path, why);
    return *replay;
}

std::optional<fs::path> ReplayFolder(const Options& options) {
    // Playing back or watching keeps no new replay, even with --replay-dir given.
    if (!options.replays || options.replay || options.watch || (options.headless && !options.replayDir)) {
        return std::nullopt;
    }
    fs::path folder = options.replayDir ? *options.replayDir : host::DefaultReplayFolder();
    if (folder.empty()) return std::nullopt;
    // The default folder is handed back without being made or tested here, so it cannot end the
    // program at this point.
    if (!options.replayDir) return folder;
    std::error_code made;
    fs::create_directories(folder, made);
    std::string why;
    // A folder that already exists is no error to create_directories. The write test runs only if
    // that call succeeded, so just one of the two reasons is set for the message.
    if (made || !host::CanWriteInto(folder, why)) {
        std::fprintf(stderr, "airbrawl: --replay-dir %s\n",
                     made ? (folder.string() + ": " + made.message()).c_str() : why.c_str());
        std::exit(pc::kExitBadInput);
    }
    return folder;
}

std::string Choices() {
    // The battlefield is counted from 0 but shown from 1: number 2 with Keyboard1 and Joystick
    // reads "battlefield 3, keyboard 1 against joystick".
    return "battlefield " + std::to_string(Shell.BattlefieldNumber + 1) + ", " + SchemeName(Duel.Choppers[0].Scheme) +
           " against " + SchemeName(Duel.Choppers[1].Scheme);
}
