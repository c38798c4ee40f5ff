// The whole program, in this process, on the real headless host, watching
// every call the module player makes into the host's sound: with "No sound"
// there is none; with a device, each start opens it and each stop closes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/common/script.h"
#include "host/common/session.h"
#include "host/common/wav_writer.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "shell/program.h"
#include "support/watched_script_host.h"

namespace {

constexpr uint64_t kFrameGuard = 20000;

struct Outcome {
    int exitCode = -1;
    test::SoundCalls sound;
};

// Runs the program on the script; with --wav, as here, every sound device is found.
Outcome RunGame(const std::string& script) {
    std::string error;
    std::optional<host::Script> parsed = host::ParseScript(script, error);
    EXPECT_TRUE(parsed) << error;
    host::SessionOptions options;
    options.script = *parsed;
    options.maxFrames = kFrameGuard;
    host::Session session(std::move(options));
    std::filesystem::create_directories(AIRBRAWL_TEST_OUTPUT_DIR);
    host::WavWriter wav;
    EXPECT_TRUE(wav.Open(
        std::filesystem::path(AIRBRAWL_TEST_OUTPUT_DIR) / ("no-sound-" + std::to_string(getpid()) + ".wav"), error))
        << error;
    test::WatchedScriptHost host(session, &wav);
    Outcome run;
    try {
        pc::Machine machine(host, AIRBRAWL_DATA_DIR);
        RunProgram();
    } catch (const pc::ProgramExit& exit) {
        run.exitCode = exit.code;
    }
    run.sound = host.soundCalls;
    return run;
}

// Past the dialog, a duel from the menu and back, then F10.
std::string MenuDuelAndExit(const std::string& dialogKeys) {
    return dialogKeys + "900 tap f1\n1500 tap esc\n2200 down f10\n";
}

TEST(NoSound, TheModulePlayerNeverTouchesTheHostsSound) {
    Outcome run = RunGame(MenuDuelAndExit("1 tap l\n"));
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.sound.opensAndCloses, "");
    EXPECT_EQ(run.sound.locks, 0);
}

TEST(NoSound, WithADeviceEachStartOpensTheSoundAndEachStopClosesIt) {
    Outcome run = RunGame(MenuDuelAndExit("1 tap a\n3 tap a\n"));
    ASSERT_EQ(run.exitCode, 0);
    // The player's probe; the title; stop, the duel; stop, the title; F10: stop.
    EXPECT_EQ(run.sound.opensAndCloses, "open close open close open close open close ");
    // Probe 1; then volumes and start for each of three modules, and three stops.
    EXPECT_EQ(run.sound.locks, 1 + 3 * 2 + 3);
    EXPECT_EQ(run.sound.nestedLocks, 0) << "the player locks once at a time";
    EXPECT_EQ(run.sound.unbalancedUnlocks, 0) << "every unlock follows its lock";
}

}  // namespace
