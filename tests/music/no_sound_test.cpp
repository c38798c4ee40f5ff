// The whole program, in this process, counting its calls into the module
// player: with "No sound" there are none after PrepareModulePlayer.
#include <gtest/gtest.h>

#include <string>

#include "host/common/script.h"
#include "host/common/session.h"
#include "host/script/script_host.h"
#include "music/module_player.h"
#include "music/state.h"
#include "pc/exit.h"
#include "pc/machine.h"
#include "shell/program.h"

namespace {

constexpr uint64_t kFrameGuard = 20000;

// Runs the program on the script; returns its exit code.
int RunGame(const std::string& script) {
    std::string error;
    std::optional<host::Script> parsed = host::ParseScript(script, error);
    EXPECT_TRUE(parsed) << error;
    host::SessionOptions options;
    options.script = *parsed;
    options.maxFrames = kFrameGuard;
    host::Session session(std::move(options));
    host::ScriptHost host(session, nullptr);
    pc::Machine machine(host, AIRBRAWL_DATA_DIR);
    try {
        RunProgram();
    } catch (const pc::ProgramExit& exit) {
        return exit.code;
    }
    return -1;
}

// Past the dialog, a duel from the menu and back, then F10.
std::string MenuDuelAndExit(const std::string& dialogKeys) {
    return dialogKeys + "900 tap f1\n1500 tap esc\n2200 down f10\n";
}

TEST(NoSound, NoModulePlayerCallFollowsPrepareModulePlayer) {
    ASSERT_EQ(RunGame(MenuDuelAndExit("1 tap l\n")), 0);
    EXPECT_EQ(Music.ModulePlayer.OperationsCalled, 0u);
}

TEST(NoSound, WithADeviceEveryStartAndStopIsCalled) {
    ASSERT_EQ(RunGame(MenuDuelAndExit("1 tap a\n3 tap a\n")), 0);
    // Title: volumes, start. Duel: stop, volumes, start. Back: stop, volumes, start. F10: stop.
    EXPECT_EQ(Music.ModulePlayer.OperationsCalled, 9u);
}

}  // namespace
